// The program ended in every way a user or a session ends it while one of
// its dialogs, boxes or a page's own dialog is open: the end is orderly
// (status 0, nothing for a sanitizer to report) and the login made just
// before is in the profile at the next start.
#include "support/Files.h"
#include "support/ProcessOutput.h"
#include "support/Processes.h"
#include "support/TestHttpServer.h"
#include "support/XWindows.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using melvaro::test::clickAt;
using melvaro::test::HttpResponse;
using melvaro::test::Output;

namespace {

const QString kMainTitle = QStringLiteral("Melvaro音乐 V3.2");

// What the page at /login is: a plain page, or one that opens a dialog of
// its own a moment after it has loaded, one that asks before it is left, or
// one that is a file input to click.
QByteArray loginPage(const QString& page) {
    QByteArray script;
    if (page == QLatin1String("alert")) {
        script = "setTimeout(() => alert('你好'), 200);";
    } else if (page == QLatin1String("confirm")) {
        script = "setTimeout(() => confirm('继续吗？'), 200);";
    } else if (page == QLatin1String("prompt")) {
        script = "setTimeout(() => prompt('名字', '默认'), 200);";
    } else if (page == QLatin1String("leave")) {
        script =
            "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
            "addEventListener('click', () => { document.title = 'clicked'; });";
    } else if (page == QLatin1String("chooser")) {
        return "<!DOCTYPE html><meta charset=utf-8><title>login</title>"
               "<body style='margin:0'><input type=file style='width:100%;height:100vh'>";
    }
    return "<!DOCTYPE html><meta charset=utf-8><title>login</title>"
           "<body style='margin:0;height:100vh'>signed in<script>" +
           script + "</script>";
}

// The lines on a probe's standard error that tell of a fault.
QStringList faultLines(const QByteArray& errors) {
    QStringList faults;
    for (const QString& line : QString::fromUtf8(errors).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Sanitizer")) ||
            line.contains(QLatin1String("runtime error")) ||
            line.contains(QLatin1String("double free")) ||
            line.contains(QLatin1String("free():"))) {
            faults << line;
        }
    }
    return faults;
}

void row(const char* name, const char* thing, const char* page, const char* way) {
    QTest::newRow(name) << QString::fromUtf8(thing) << QString::fromUtf8(page)
                        << QString::fromUtf8(way);
}

} // namespace

class EndingTest : public QObject {
    Q_OBJECT

private slots:
    void endWithSomethingOpen_data() {
        QTest::addColumn<QString>("thing"); // what the probe opens (see signal_probe)
        QTest::addColumn<QString>("page");  // what the page at /login does
        QTest::addColumn<QString>("way"); // SIGTERM, SIGHUP, SIGINT, "×", "退出" or "hand-over"
        // Every thing and every way at least once. A window under a box that
        // is modal for the whole program takes no click, so × is tried with
        // the page's dialogs and the update box, which leave the window free.
        row("picture dialog, SIGTERM", "picture", "", "SIGTERM");
        row("picture dialog, 退出", "picture", "", "退出");
        row("import dialog, SIGHUP", "import", "", "SIGHUP");
        row("message box, SIGINT", "box", "", "SIGINT");
        row("skinned box, 退出", "skinned", "", "退出");
        row("page alert, SIGTERM", "page", "alert", "SIGTERM");
        row("page alert, ×", "page", "alert", "×");
        row("page confirm, SIGHUP", "page", "confirm", "SIGHUP");
        row("page prompt, 退出", "page", "prompt", "退出");
        row("beforeunload, SIGINT", "leave", "leave", "SIGINT");
        row("page's file chooser, SIGTERM", "chooser", "chooser", "SIGTERM");
        row("page's file chooser, 退出", "chooser", "chooser", "退出");
        row("update box, ×", "update", "", "×");
        row("update box, SIGTERM", "update", "", "SIGTERM");
        // The offer accepted ends the window with a page's alert still up.
        row("page alert, update hand-over", "handover", "alert", "hand-over");
    }

    void endWithSomethingOpen() {
        QFETCH(QString, thing);
        QFETCH(QString, page);
        QFETCH(QString, way);
        melvaro::test::TestHttpServer server;
        QVERIFY(server.isListening());
        // The row's own login, as cookie-safe text.
        const QByteArray value = "login=" + QByteArray(QTest::currentDataTag()).toHex();
        server.route("/login", HttpResponse::ok(loginPage(page), "text/html; charset=utf-8")
                                   .cookie(value + "; Max-Age=86400; Path=/"));
        server.route("/again", HttpResponse::ok("<!DOCTYPE html><title>again</title>back",
                                                "text/html; charset=utf-8"));
        server.route("/webbase/boxupdate/update.txt",
                     HttpResponse::ok("latest///3.2.6.0///\\\\\\http://127.0.0.1:9/"
                                      "download\\\\\\fixes",
                                      "text/plain"));
        QTemporaryDir profile;
        QVERIFY(profile.isValid());

        QProcess first;
        // Freed memory is overwritten at once: an object used after it went
        // fails there and then, also in a build without a sanitizer.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
        // The desktop's opener takes the download address and says so.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        QVERIFY(melvaro::test::writeFile(bin.filePath(QStringLiteral("xdg-open")),
                                         "#!/bin/sh\nexit 0\n", true));
        env.insert(QStringLiteral("PATH"),
                   bin.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(SIGNAL_PROBE_EXE),
                    {profile.path(), server.url(QStringLiteral("/login")), thing});
        Output out(first);
        // What the probe said, and the end of its standard error.
        const auto told = [&out](const QByteArray& errors) {
            return QByteArray(out.text() + "\n" + errors.right(4000));
        };
        if (thing == QLatin1String("leave") || thing == QLatin1String("chooser")) {
            // A page may ask before it is left only once the user has
            // touched it: a real click, in the middle of the page.
            QVERIFY2(out.waitFor("click"), out.text().constData());
            const QString window = melvaro::test::findWindow(kMainTitle);
            QVERIFY(!window.isEmpty());
            QVERIFY(clickAt(window, 400, 330));
        }
        QVERIFY2(out.waitFor("open"), told(first.readAllStandardError()).constData());

        if (way == QLatin1String("×")) {
            const QString window = melvaro::test::findWindow(kMainTitle);
            QVERIFY(!window.isEmpty());
            QVERIFY(clickAt(window, 790, 10)); // the skinned frame's close button
        } else if (way == QLatin1String("退出")) {
            first.write("退出\n");
            QVERIFY(out.waitFor("exit item"));
        } else if (way == QLatin1String("hand-over")) {
            first.write("是\n");
            QVERIFY(out.waitFor("accepted"));
        } else {
            const int sig = way == QLatin1String("SIGTERM")  ? SIGTERM
                            : way == QLatin1String("SIGHUP") ? SIGHUP
                                                             : SIGINT;
            QVERIFY(::kill(pid_t(first.processId()), sig) == 0);
        }
        const bool ended = melvaro::test::ended(first);
        const QByteArray errors = first.readAllStandardError();
        QVERIFY2(ended, told(errors).constData());
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QVERIFY2(first.exitCode() == 0, told(errors).constData());
        QVERIFY2(out.text().split('\n').contains("loop ended 0"), out.text().constData());
        const QStringList faults = faultLines(errors);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // The next start sends the login back.
        QByteArray said;
        QVERIFY2(melvaro::test::loadWithProbe(QStringLiteral(SIGNAL_PROBE_EXE), profile.path(),
                                              server.url(QStringLiteral("/again")), said),
                 said.constData());
        const QByteArray sent = melvaro::test::cookieSentFor(server, "/again");
        QVERIFY2(sent.contains(value), sent.constData());
    }

    // Without a display the program says so in Chinese and ends with 1,
    // before Qt would abort.
    void noDisplay_data() {
        QTest::addColumn<QString>("display"); // empty: none set
        QTest::newRow("none set") << QString();
        QTest::newRow("nobody serves it") << QStringLiteral(":93");
    }
    void noDisplay() {
        QFETCH(QString, display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        if (!display.isEmpty()) {
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        QProcess melvaro;
        melvaro.setProcessEnvironment(env);
        melvaro.start(QStringLiteral(MELVARO_EXE), {});
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(melvaro.exitCode(), 1);
        const QString errors = QString::fromUtf8(melvaro.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("需要图形会话")), qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("Reinstalling")), qPrintable(errors));
    }
};

QTEST_MAIN(EndingTest)
#include "tst_ending.moc"
