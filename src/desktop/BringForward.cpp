#include "desktop/BringForward.h"

#include "runtime/PropertyIndex.h"
#include "shared/NestedLoop.h"
#include "shell/MainForm.h"

namespace melvaro::desktop {

void BringMainWindowForward(Runtime& runtime) {
    using shell::kMainWindow;
    if (NestedLoop::Ending()) {
        return; // the program is ending; nothing to bring back
    }
    if (!runtime.IsLoaded(kMainWindow)) {
        // Closed while the control bar stayed open (or just closed, the end
        // still under way): a new main window, loaded as at start-up.
        runtime.LoadWindow(kMainWindow);
        return;
    }
    runtime.Dispatch(kMainWindow, shell::mw::TrayRestoreItem, event::Click);
    runtime.SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, true);
    // After the visible write: a state write is ignored while hidden.
    runtime.SetProperty(kMainWindow, kMainWindow, prop::Window::State, prop::WindowState::Normal);
    runtime.LoadWindow(kMainWindow); // raises and activates a loaded window
}

} // namespace melvaro::desktop
