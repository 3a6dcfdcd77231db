#include "Application.h"

#include "Files.h"
#include "Lifecycle.h"
#include "MainForm.h"
#include "Pages.h"
#include "PreviewTexts.h"

#include <QDir>
#include <cstdlib>

namespace melvaro {

void RegisterSubsystemHandlers(Runtime& runtime, const Settings& settings);

void PrepareProcess() {
    // Programs started later and relative paths see the program directory.
    QDir::setCurrent(GetProgramDirectory());
    std::atexit(ReleasePreviewTexts);
}

Application::Application(Settings settings, QString browserStorage)
    : settings_(std::move(settings)), engine_(std::make_unique<BrowserEngine>(browserStorage)),
      runtime_(std::make_unique<Runtime>()) {
    runtime_->SetBrowserEngine(engine_.get());
    runtime_->RegisterForm(MakeMainForm(settings_));
    runtime_->RegisterHandlers(LifecycleBindings());
    runtime_->RegisterHandlers(PageBindings());
    RegisterSubsystemHandlers(*runtime_, settings_);
}

Application::~Application() {
    runtime_.reset(); // pages go before their profile
    engine_.reset();
}

void Application::Start() {
    runtime_->LoadStartWindow(kMainWindow);
}

int Application::Run() {
    Start();
    return runtime_->RunMessageLoop();
}

} // namespace melvaro
