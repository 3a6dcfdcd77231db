// The window system chosen before the application object is made: X11
// through Xwayland in a Wayland session, unless the user chose a platform or
// there is no Xwayland.
#include "app/DisplayCheck.h"
#include "app/WindowSystem.h"

#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

using melvaro::app::CurrentSession;
using melvaro::app::DisplayAnswers;
using melvaro::app::PreferXwayland;
using melvaro::app::SessionEnvironment;

class WindowSystemTest : public QObject {
    Q_OBJECT

private slots:
    void choice_data() {
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("platformArgument");
        QTest::addColumn<bool>("xwayland");
        QTest::newRow("Wayland session with Xwayland") << "wayland-0"
                                                       << "wayland"
                                                       << ":0"
                                                       << "" << false << true;
        QTest::newRow("Wayland display, session type unset") << "wayland-1"
                                                             << ""
                                                             << ":1"
                                                             << "" << false << true;
        QTest::newRow("session type only") << ""
                                           << "wayland"
                                           << ":0"
                                           << "" << false << true;
        QTest::newRow("X11 session") << ""
                                     << "x11"
                                     << ":0"
                                     << "" << false << false;
        QTest::newRow("user chose wayland") << "wayland-0"
                                            << "wayland"
                                            << ":0"
                                            << "wayland" << false << false;
        QTest::newRow("user chose xcb") << "wayland-0"
                                        << "wayland"
                                        << ":0"
                                        << "xcb" << false << false;
        QTest::newRow("-platform given") << "wayland-0"
                                         << "wayland"
                                         << ":0"
                                         << "" << true << false;
        QTest::newRow("no Xwayland") << "wayland-0"
                                     << "wayland"
                                     << ""
                                     << "" << false << false;
        QTest::newRow("no display at all") << ""
                                           << ""
                                           << ""
                                           << "" << false << false;
    }
    void choice() {
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, sessionType);
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(bool, platformArgument);
        QFETCH(bool, xwayland);
        const SessionEnvironment session{
            waylandDisplay.toStdString(), sessionType.toStdString(), display.toStdString(),
            platform.toStdString(),       platformArgument,          {}};
        QCOMPARE(PreferXwayland(session), xwayland);
    }

    void displayAnswers_data() {
        QTest::addColumn<QString>("waylandDisplay"); // "@": the socket a compositor listens on
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("platformArgument");
        QTest::addColumn<bool>("answers");
        // No X server runs beside this suite: any DISPLAY is unreachable.
        QTest::newRow("no display at all") << ""
                                           << ""
                                           << ""
                                           << "" << false << false;
        QTest::newRow("X display nobody serves") << ""
                                                 << "x11"
                                                 << ":93"
                                                 << "" << false << false;
        QTest::newRow("a compositor listens") << "@"
                                              << "wayland"
                                              << ""
                                              << "" << false << true;
        QTest::newRow("compositor, dead X display") << "@"
                                                    << ""
                                                    << ":93"
                                                    << "" << false << true;
        QTest::newRow("Wayland socket nobody serves") << "wayland-93"
                                                      << "wayland"
                                                      << ""
                                                      << "" << false << false;
        QTest::newRow("xcb chosen, only a compositor") << "@"
                                                       << "wayland"
                                                       << ""
                                                       << "xcb" << false << false;
        QTest::newRow("wayland chosen, compositor listens") << "@"
                                                            << "wayland"
                                                            << ""
                                                            << "wayland" << false << true;
        QTest::newRow("offscreen chosen") << ""
                                          << ""
                                          << ""
                                          << "offscreen" << false << true;
        QTest::newRow("-platform given") << ""
                                         << ""
                                         << ""
                                         << "" << true << true;
    }
    // Before Qt starts: whether the program has a display to run on.
    void displayAnswers() {
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, sessionType);
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(bool, platformArgument);
        QFETCH(bool, answers);
        QTemporaryDir runtimeDir;
        QVERIFY(runtimeDir.isValid());
        QLocalServer compositor;
        if (waylandDisplay == QLatin1String("@")) {
            waylandDisplay = QStringLiteral("wayland-test");
            QVERIFY(compositor.listen(runtimeDir.filePath(waylandDisplay)));
        }
        const SessionEnvironment session{waylandDisplay.toStdString(),
                                         sessionType.toStdString(),
                                         display.toStdString(),
                                         platform.toStdString(),
                                         platformArgument,
                                         runtimeDir.path().toStdString()};
        QCOMPARE(DisplayAnswers(session), answers);
    }

    void readsTheProcess_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("platformArgument");
        QTest::newRow("none") << QStringList{"melvaro"} << false;
        // The option counts with one dash or two, and with its value as the next argument or after
        // an equals sign.
        QTest::newRow("-platform xcb") << QStringList{"melvaro", "-platform", "xcb"} << true;
        QTest::newRow("--platform=wayland") << QStringList{"melvaro", "--platform=wayland"} << true;
        QTest::newRow("other flag") << QStringList{"melvaro", "--verbose"} << false;
    }
    void readsTheProcess() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, platformArgument);
        qputenv("WAYLAND_DISPLAY", "wayland-7");
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("DISPLAY", ":7");
        // Has to be unset, not merely ignored: a platform inherited from the shell would fail the
        // empty() check and turn the preference to false.
        qunsetenv("QT_QPA_PLATFORM");
        std::vector<QByteArray> bytes;
        std::vector<char*> argv;
        for (const QString& a : arguments) {
            bytes.push_back(a.toUtf8());
        }
        // Pointers are taken only after all strings are stored, so growth of the vector cannot
        // disturb a string argv already points into.
        for (QByteArray& b : bytes) {
            argv.push_back(b.data());
        }
        const SessionEnvironment session = CurrentSession(int(argv.size()), argv.data());
        QCOMPARE(QString::fromStdString(session.waylandDisplay), QStringLiteral("wayland-7"));
        QCOMPARE(QString::fromStdString(session.sessionType), QStringLiteral("wayland"));
        QCOMPARE(QString::fromStdString(session.x11Display), QStringLiteral(":7"));
        QVERIFY(session.qpaPlatform.empty());
        QCOMPARE(session.platformArgument, platformArgument);
        // The environment set above always asks for Xwayland, so the argument alone decides and
        // the expected answer is its plain negation.
        QCOMPARE(PreferXwayland(session), !platformArgument);
    }
};

QTEST_GUILESS_MAIN(WindowSystemTest)
#include "tst_window_system.moc"
