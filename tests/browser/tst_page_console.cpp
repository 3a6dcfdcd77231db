// A page's console on the standard error: one safe line each, at a bounded
// rate.
#include "browser/PageConsole.h"

#include <QTest>
#include <chrono>

using namespace melvaro::browser;

class PageConsoleTest : public QObject {
    Q_OBJECT

private slots:
    // What a hostile page writes to its console, as the standard error gets it.
    void consoleLine_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written"); // after the prefix
        QTest::newRow("plain") << "播放失败"
                               << "播放失败";
        QTest::newRow("forged line") << "x\nmelvaro: update installed\r\n"
                                     << "x\\nmelvaro: update installed\\r\\n";
        QTest::newRow("terminal escape") << "\x1b]0;owned\x07\x1b[2J"
                                         << "\\x1b]0;owned\\x07\\x1b[2J";
        QTest::newRow("backslash stays readable") << "a\\nb"
                                                  << "a\\\\nb";
        QTest::newRow("C1 control and DEL")
            << QString(QChar(0x9b)) + "31m" + QChar(0x7f) << "\\x9b31m\\x7f";
        QTest::newRow("direction override") << QString(QChar(0x202E)) + "gnp.exe"
                                            << "\\u202egnp.exe";
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                        << "a\\u2028b";
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + "z"
                                        << "\\ud800z";
        QTest::newRow("emoji kept")
            << QString::fromUcs4(U"\U0001F3B5") << QString::fromUcs4(U"\U0001F3B5");
        QTest::newRow("long message cut")
            << QString(100000, QLatin1Char('a'))
            << QString(kConsoleChars, QLatin1Char('a')) + QChar(0x2026);
    }
    void consoleLine() {
        QFETCH(QString, message);
        QFETCH(QString, written);
        const QString line = ConsoleLine(u"error", QStringLiteral("127.0.0.1:8080"), 7, message);
        QCOMPARE(line,
                 QStringLiteral("melvaro: page 127.0.0.1:8080 console.error (line 7): ") + written);
    }

    void consoleRate() {
        using namespace std::chrono_literals;
        ConsoleRate rate(10, 40);
        const ConsoleRate::Clock::time_point start{};
        int admitted = 0;
        for (int i = 0; i < 10000; ++i) { // a flood in one instant: the burst
            admitted += rate.admit(start) ? 1 : 0;
        }
        QCOMPARE(admitted, 40);
        QCOMPARE(rate.takeDropped(), 10000 - 40);
        QCOMPARE(rate.takeDropped(), 0);
        // A flood for 10 s, a message every millisecond: ten a second.
        admitted = 0;
        for (int ms = 1; ms <= 10000; ++ms) {
            admitted += rate.admit(start + std::chrono::milliseconds(ms)) ? 1 : 0;
        }
        QVERIFY2(admitted >= 99 && admitted <= 101, qPrintable(QString::number(admitted)));
        // Quiet for a minute: a burst again, no more.
        admitted = 0;
        for (int i = 0; i < 100; ++i) {
            admitted += rate.admit(start + 70s) ? 1 : 0;
        }
        QCOMPARE(admitted, 40);
    }
};

QTEST_GUILESS_MAIN(PageConsoleTest)
#include "tst_page_console.moc"
