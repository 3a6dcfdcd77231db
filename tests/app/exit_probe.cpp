// Runs the program's start-up with a few checks printed on stdout, for
// tst_process: hides the main window, shows the loop still runs, unloads it.
#include "Application.h"
#include "MainForm.h"
#include "OfflineSettings.h"
#include "PreviewTexts.h"
#include "PropertyIndex.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    melvaro::PrepareProcess();
    melvaro::SetPreviewReleaseObserver([] { std::puts("preview texts released"); });
    std::printf("cwd %s\n", qPrintable(QDir::currentPath()));

    const QString storage = QDir::tempPath() + QStringLiteral("/melvaro-exit-probe");
    melvaro::Application app(melvaro::test::offlineSettings(), storage);
    melvaro::Runtime& rt = app.runtime();
    QTimer::singleShot(0, &rt, [&rt] {
        rt.SetProperty(melvaro::kMainWindow, melvaro::kMainWindow, melvaro::prop::Window::Visible,
                       false);
        QTimer::singleShot(300, &rt, [&rt] {
            if (rt.IsLoaded(melvaro::kMainWindow)) {
                std::puts("alive while hidden");
            }
            std::fflush(stdout);
            rt.UnloadWindow(melvaro::kMainWindow);
        });
    });
    const int code = app.Run();
    std::printf("loop ended %d\n", code);
    std::fflush(stdout);
    return code;
}
