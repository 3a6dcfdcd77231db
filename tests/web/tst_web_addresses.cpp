// The widget-free part of the web content: how the search text is carried
// in the query, and the about box's lines.
#include "web/WebAddresses.h"

#include <QTest>

using namespace melvaro;
using namespace melvaro::web;

// Checks the exact text the program sends and shows, with no window and no server involved. Each
// encoding row pairs a text with its full encoded form, and the check slot runs once per row. The
// about text is built from settings filled in by the test itself, so the expected lines depend on
// no built-in value.
class WebAddressesTest : public QObject {
    Q_OBJECT

private slots:
    void encodeQueryValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved kept") << "AZaz09-._~"
                                         << "AZaz09-._~";
        QTest::newRow("delimiters") << "a&b=c#d+e%f?g/h"
                                    << "a%26b%3Dc%23d%2Be%25f%3Fg%2Fh";
        // The NUL is appended as a QChar of its own; the d after it shows that encoding doesn't
        // stop there, and that control bytes below 0x10 keep their leading zero, as in %09.
        QTest::newRow("controls") << QStringLiteral("a\tb\r\nc") + QChar(0) + "d"
                                  << "a%09b%0D%0Ac%00d";
        // Chinese words go out as their code page 936 bytes.
        QTest::newRow("稻香") << QStringLiteral("稻香") << "%B5%BE%CF%E3";
        QTest::newRow("晴天") << QStringLiteral("晴天") << "%C7%E7%CC%EC";
        QTest::newRow("initial content")
            << QStringLiteral("请输入想要搜索的歌名")
            << "%C7%EB%CA%E4%C8%EB%CF%EB%D2%AA%CB%D1%CB%F7%B5%C4%B8%E8%C3%FB";
        // The second byte, 0x5C, equals an ASCII backslash but belongs to the character, so it
        // must leave as %5C.
        QTest::newRow("trail byte is a backslash") << QStringLiteral("乗") << "%81%5C";
        QTest::newRow("mixed") << QStringLiteral("周杰伦 稻香&x")
                               << "%D6%DC%BD%DC%C2%D7%20%B5%BE%CF%E3%26x";
        // Outside GBK: GB18030's four-byte forms; their digits stay literal.
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001F3B5") << "%949%C19";
        // The bytes are 95 32 82 36. 0x32 and 0x36 are the digits 2 and 6, which are unreserved,
        // hence %95 2 %82 6.
        QTest::newRow("CJK extension B") << QStringLiteral("\U00020000") << "%952%826";
        QTest::newRow("euro sign") << QStringLiteral("€") << "%A2%E3";
    }
    void encodeQueryValue() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(web::EncodeQueryValue(text), encoded);
    }

    void aboutTextLines() {
        Settings s;
        s.makerHost = QStringLiteral("maker.test");
        s.groupNumber = QStringLiteral("12345");
        s.contactEmail = QStringLiteral("mail@maker.test");
        const QString text = web::AboutText(s, QStringLiteral("3.2.5.0"));
        // A line break after the last line would add an empty element and fail the comparison.
        QCOMPARE(text.split(QStringLiteral("\r\n")),
                 (QStringList{QStringLiteral("Melvaro音乐&Melvaro Music3 版本：3.2.5.0"), QString(),
                              QStringLiteral("Melvaro俱乐部官网：http://maker.test/"),
                              QStringLiteral("Melvaro音乐用户QQ群：12345"),
                              QStringLiteral("Melvaro音乐邮箱：mail@maker.test"),
                              QStringLiteral("感谢各位用户的支持与喜爱")}));
        QCOMPARE(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
    }
};

QTEST_GUILESS_MAIN(WebAddressesTest)
#include "tst_web_addresses.moc"
