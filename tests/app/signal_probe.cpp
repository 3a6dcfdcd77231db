// Runs the program's start-up and its end on signals, for tst_process: loads
// the address it is given on the Music page with the browser profile in the
// folder it is given ("-": the program's own), says "loaded" once the page
// has (and with "box", then opens a message box and says "box"), and ends as
// the program does when a signal asks it to.
#include "app/Application.h"
#include "app/EndSignals.h"
#include "browser/BrowserWidget.h"
#include "browser/ProcessSetup.h"
#include "desktop/DesktopIdentity.h"
#include "shell/MainForm.h"
#include "support/OfflineSettings.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>
#include <optional>

int main(int argc, char* argv[]) {
    melvaro::browser::PrepareWebEngineProcess();
    QApplication qapp(argc, argv);
    melvaro::app::EndSignals endSignals;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: signal_probe <profile folder> <address> [box]\n");
        return 2;
    }
    QApplication::setApplicationName(melvaro::desktop::kApplicationName);
    const QString storage =
        qstrcmp(argv[1], "-") == 0 ? QString() : QString::fromLocal8Bit(argv[1]);
    const QUrl address(QString::fromLocal8Bit(argv[2]));
    const bool box = argc == 4 && qstrcmp(argv[3], "box") == 0;

    melvaro::app::Application app(melvaro::test::offlineSettings(), storage);
    melvaro::Runtime& rt = app.runtime();
    rt.SetFatalErrorHandler([](const QString& message, std::optional<int>) {
        std::fprintf(stderr, "fatal runtime error: %s\n", qUtf8Printable(message));
    });
    QObject::connect(&endSignals, &melvaro::app::EndSignals::endRequested, &rt, [&app](int sig) {
        std::printf("signal %d\n", sig);
        std::fflush(stdout);
        app.End();
    });
    QTimer::singleShot(0, &rt, [&rt, address, box] {
        auto* browser = qobject_cast<melvaro::browser::BrowserWidget*>(
            rt.Control(melvaro::shell::kMainWindow, melvaro::shell::mw::MusicPage));
        browser->materialize();
        QObject::connect(browser->view()->page(), &QWebEnginePage::loadFinished, &rt,
                         [&rt, box](bool ok) {
                             std::printf(ok ? "loaded\n" : "load failed\n");
                             std::fflush(stdout);
                             if (ok && box) {
                                 QTimer::singleShot(0, &rt, [&rt] {
                                     std::puts("box");
                                     std::fflush(stdout);
                                     rt.ShowMessageBox(QStringLiteral("等待回答"));
                                 });
                             }
                         });
        browser->navigate(address);
    });
    const int code = app.Run();
    std::printf("loop ended %d\n", code);
    std::fflush(stdout);
    return code;
}
