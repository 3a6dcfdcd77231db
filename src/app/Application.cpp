#include "app/Application.h"

#include "app/Subsystems.h"
#include "pageguard/OpenFiles.h"
#include "picker/PreviewTexts.h"
#include "shared/Files.h"
#include "shared/NestedLoop.h"
#include "shell/Lifecycle.h"
#include "shell/MainForm.h"
#include "shell/Pages.h"

#include <QDir>
#include <cstdlib>

namespace melvaro::app {

namespace {

// Ample for a loaded machine (tens of milliseconds when idle); an end that
// takes longer is not held up further.
constexpr std::chrono::milliseconds kCookieStoreCloseBound{3000};

} // namespace

void PrepareProcess() {
    // Programs started later and relative paths see the program directory.
    QDir::setCurrent(GetProgramDirectory());
    std::atexit(picker::ReleasePreviewTexts);
}

Application::Application(Settings settings, const QString& browserStorage)
    : settings_(std::move(settings)),
      engine_(std::make_unique<browser::BrowserEngine>(browserStorage)),
      guard_(std::make_unique<pageguard::PageGuard>(*engine_)),
      runtime_(std::make_unique<Runtime>()) {
    runtime_->SetBrowserEngine(engine_.get());
    runtime_->RegisterForm(shell::MakeMainForm(settings_));
    runtime_->RegisterHandlers(shell::LifecycleBindings());
    runtime_->RegisterHandlers(shell::PageBindings());
    RegisterSubsystemHandlers(*runtime_, settings_);
    // The engine writes cookies set in the last seconds (a login a moment
    // ago) as the profile's storage closes, on a thread of its own; once the
    // loop has ended the engine is torn down without waiting for that. So the
    // profile ends while the loop still runs, and the end waits, bounded,
    // until the cookie database is closed.
    runtime_->SetBeforeLoopEnds([this, engine = engine_.get()] {
        if (endingObserver_) {
            endingObserver_();
        }
        const QString cookies = engine->cookieFile();
        engine->releaseProfile();
        pageguard::WaitUntilClosed(cookies, kCookieStoreCloseBound);
    });
}

Application::~Application() {
    runtime_.reset(); // pages go before their guard and their profile
    guard_.reset();
    engine_.reset();
}

void Application::Start() {
    runtime_->LoadStartWindow(shell::kMainWindow);
}

int Application::Run() {
    Start();
    return runtime_->RunMessageLoop();
}

void Application::End() {
    // Dialogs, boxes, menus and page alerts answer as cancelled; their
    // handlers return before the windows and pages they refer to go.
    NestedLoop::EndAll();
    if (endingObserver_) {
        endingObserver_();
    }
    runtime_->UnloadWindow(shell::kMainWindow);
    for (const QString& window : runtime_->LoadedWindows()) {
        if (window != shell::kMainWindow) {
            runtime_->UnloadWindow(window);
        }
    }
}

} // namespace melvaro::app
