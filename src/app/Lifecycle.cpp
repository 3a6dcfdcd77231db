/*
 * Supplies one binding that runs when the main window is created and finishes that window purely
 * through property writes on the runtime.
 */
#include "Lifecycle.h"

#include "MainForm.h"
#include "PropertyIndex.h"
#include "Resources.h"

namespace melvaro {

std::vector<EventBinding> LifecycleBindings() {
    // The handler captures nothing, so it works on whichever runtime raised the event.
    return {{kMainWindow, kMainWindow, event::WindowCreated,
             [](Runtime& rt, const EventArgs&) -> EventResult {
                 rt.SetProperty(kMainWindow, kMainWindow, prop::Window::Caption, kWindowCaption);
                 rt.SetProperty(kMainWindow, kMainWindow, prop::Window::Icon,
                                QVariant::fromValue(res::SecondIcon()));
                 rt.SetProperty(kMainWindow, mw::EditorPage, prop::Edit::ScrollBarMode, 1);
                 return std::nullopt;
             }}};
}

} // namespace melvaro
