// What the browser shows of a page's texts: host labels, popup titles and
// dialog texts.
#include "browser/PageTexts.h"

#include <QTest>
#include <QUrl>

using namespace melvaro::browser;

class PageTextsTest : public QObject {
    Q_OBJECT

private slots:
    void hostLabel_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::newRow("host") << "http://y.qq.com/player/"
                              << "y.qq.com";
        QTest::newRow("port") << "http://localhost:8080/a"
                              << "localhost:8080";
        QTest::newRow("user info is not the host") << "http://y.qq.com@evil.test/"
                                                   << "evil.test";
        QTest::newRow("blank") << "about:blank"
                               << "about:blank";
    }
    void hostLabel() {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QCOMPARE(HostLabel(QUrl(url)), label);
    }

    void popupTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString login = QStringLiteral("http://login.example:81/in?x=1");
        QTest::newRow("title and host") << "登录" << login << "登录 - login.example:81";
        QTest::newRow("no title yet") << "" << login << "login.example:81";
        QTest::newRow("address as title") << login << login << "login.example:81";
        QTest::newRow("lines joined") << "a\nb\r\nc" << login << "a b c - login.example:81";
        QTest::newRow("direction override")
            << QString(QChar(0x202E)) + "lapyap" << login << "lapyap - login.example:81";
        QTest::newRow("long title cut, host kept")
            << QString(100, QLatin1Char('x')) << login
            << QString(60, QLatin1Char('x')) + QChar(0x2026) + " - login.example:81";
    }
    void popupTitle() {
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(PopupWindowTitle(title, QUrl(url)), expected);
    }

    void dialogText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chars");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "你好" << 10 << 3 << "你好";
        QTest::newRow("line breaks kept") << "a\r\nb\nc" << 10 << 3 << "a\nb\nc";
        QTest::newRow("too many lines") << "a\nb\nc\nd" << 10 << 3 << "a\nb\nc…";
        QTest::newRow("too long") << "abcdef" << 3 << 3 << "abc…";
        QTest::newRow("tab and NUL") << QString("a\tb") + QChar(0) + "c" << 10 << 3 << "a b c";
    }
    void dialogText() {
        QFETCH(QString, text);
        QFETCH(int, chars);
        QFETCH(int, lines);
        QFETCH(QString, shown);
        QCOMPARE(PageTextForDisplay(text, chars, lines), shown);
    }
};

QTEST_GUILESS_MAIN(PageTextsTest)
#include "tst_page_texts.moc"
