// The whole program with one update check under way: it ends its message
// loop when a line arrives on stdin. Usage: update_exit_probe HOST:PORT STORAGE_DIR
#include "app/Application.h"
#include "browser/ProcessSetup.h"
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"
#include "support/OfflineSettings.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <optional>
#include <unistd.h>

int main(int argc, char* argv[]) {
    melvaro::browser::PrepareWebEngineProcess();
    QApplication qapp(argc, argv);
    if (argc != 3) {
        std::fputs("usage: update_exit_probe HOST:PORT STORAGE_DIR\n", stderr);
        return 2;
    }
    melvaro::app::PrepareProcess();
    melvaro::app::Application app(melvaro::test::offlineSettings(QString::fromLocal8Bit(argv[1])),
                                  QString::fromLocal8Bit(argv[2]));
    // A fatal error ends the probe with its message, not with a box nobody answers.
    app.runtime().SetFatalErrorHandler([](const QString& message, std::optional<int>) {
        std::fprintf(stderr, "fatal runtime error: %s\n", qUtf8Printable(message));
    });
    app.Start();
    melvaro::Runtime& runtime = app.runtime();
    runtime.Dispatch(melvaro::shell::kMainWindow, QStringLiteral("盒子更新"),
                     melvaro::event::Click);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &runtime, [&runtime, &input] {
        input.setEnabled(false);
        runtime.UnloadWindow(melvaro::shell::kMainWindow);
    });
    return runtime.RunMessageLoop();
}
