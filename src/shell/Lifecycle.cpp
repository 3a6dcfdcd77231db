/*
 * Supplies the one binding that finishes the main window after its creation, by writing the
 * caption, the icon and the editor's scroll bar mode through the runtime.
 */
#include "shell/Lifecycle.h"

#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"

namespace melvaro::shell {

// The handler captures nothing and works on the runtime it is given, so the binding can outlive
// this call.
std::vector<EventBinding> LifecycleBindings() {
    return {{kMainWindow, kMainWindow, event::WindowCreated,
             [](Runtime& rt, const EventArgs&) -> EventResult {
                 rt.SetProperty(kMainWindow, kMainWindow, prop::Window::Caption, kWindowCaption);
                 rt.SetProperty(kMainWindow, kMainWindow, prop::Window::Icon,
                                QVariant::fromValue(res::SecondIcon()));
                 rt.SetProperty(kMainWindow, mw::EditorPage, prop::Edit::ScrollBarMode, 1);
                 return std::nullopt;
             }}};
}

} // namespace melvaro::shell
