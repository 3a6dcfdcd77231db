// Runs the program's start-up with a few checks printed on stdout, for
// tst_process: hides the main window, shows the loop still runs, unloads it.
#include "app/Application.h"
#include "browser/ProcessSetup.h"
#include "picker/PreviewTexts.h"
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"
#include "support/OfflineSettings.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <optional>

int main(int argc, char* argv[]) {
    melvaro::browser::PrepareWebEngineProcess();
    QApplication qapp(argc, argv);
    melvaro::app::PrepareProcess();
    melvaro::picker::SetPreviewReleaseObserver([] { std::puts("preview texts released"); });
    std::printf("cwd %s\n", qPrintable(QDir::currentPath()));

    const QString storage = QDir::tempPath() + QStringLiteral("/melvaro-exit-probe");
    melvaro::app::Application app(melvaro::test::offlineSettings(), storage);
    melvaro::Runtime& rt = app.runtime();
    // A fatal error ends the probe with its message, not with a box nobody answers.
    rt.SetFatalErrorHandler([](const QString& message, std::optional<int>) {
        std::fprintf(stderr, "fatal runtime error: %s\n", qUtf8Printable(message));
    });
    QTimer::singleShot(0, &rt, [&rt] {
        rt.SetProperty(melvaro::shell::kMainWindow, melvaro::shell::kMainWindow,
                       melvaro::prop::Window::Visible, false);
        QTimer::singleShot(300, &rt, [&rt] {
            if (rt.IsLoaded(melvaro::shell::kMainWindow)) {
                std::puts("alive while hidden");
            }
            std::fflush(stdout);
            rt.UnloadWindow(melvaro::shell::kMainWindow);
        });
    });
    const int code = app.Run();
    std::printf("loop ended %d\n", code);
    std::fflush(stdout);
    return code;
}
