#pragma once

#include "browser/BrowserEngine.h"
#include "pageguard/PageGuard.h"
#include "runtime/Runtime.h"
#include "shared/Settings.h"

#include <functional>
#include <memory>

namespace melvaro::app {

// The whole program: the browser engine and the guard of its pages, the
// runtime with every form and handler registered. Tests build it with their
// own settings and storage.
class Application {
public:
    explicit Application(Settings settings = Settings::builtIn(),
                         const QString& browserStorage = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Runtime& runtime() { return *runtime_; }
    browser::BrowserEngine& browserEngine() { return *engine_; }
    pageguard::PageGuard& pageGuard() { return *guard_; }
    const Settings& settings() const { return settings_; }

    // Start-up up to the loaded main window (no message loop).
    void Start();
    // Start() and the message loop; returns when no loaded window remains.
    int Run();
    // Ends the program as the tray menu's 退出 does, whatever is open: the
    // main window is unloaded first, then every other window, and the loop
    // ends once none remains. Run() then returns 0.
    void End();
    // Told once the end can no longer be undone: End() was called, or the
    // last window has gone and the profile is about to close. A start from
    // then on must wait for this process instead of asking it for a window.
    void SetEndingObserver(std::function<void()> observer) {
        endingObserver_ = std::move(observer);
    }

private:
    Settings settings_;
    std::unique_ptr<browser::BrowserEngine> engine_; // outlives the runtime's browser pages
    // Made before the first page, ends after the last.
    std::unique_ptr<pageguard::PageGuard> guard_;
    std::unique_ptr<Runtime> runtime_;
    std::function<void()> endingObserver_;
};

// Sets up the process for the program: the program directory as the current
// directory and the exit routines. Call once, before Application.
void PrepareProcess();

} // namespace melvaro::app
