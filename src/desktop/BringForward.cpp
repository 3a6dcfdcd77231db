#include "desktop/BringForward.h"

#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"

namespace melvaro::desktop {

void BringMainWindowForward(Runtime& runtime) {
    using shell::kMainWindow;
    if (!runtime.IsLoaded(kMainWindow)) {
        return; // closing down; nothing to bring back
    }
    runtime.Dispatch(kMainWindow, shell::mw::TrayRestoreItem, event::Click);
    runtime.SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, true);
    // After the visible write: a state write is ignored while hidden.
    runtime.SetProperty(kMainWindow, kMainWindow, prop::Window::State, prop::WindowState::Normal);
    runtime.LoadWindow(kMainWindow); // raises and activates a loaded window
}

} // namespace melvaro::desktop
