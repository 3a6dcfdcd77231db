#include "tray/TrayHandlers.h"

#include "runtime/Controls.h"
#include "runtime/PropertyIndex.h"
#include "shared/NestedLoop.h"
#include "shell/MainForm.h"
#include "tray/StatusItem.h"
#include "tray/WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

namespace melvaro::tray {

namespace {

using shell::kMainWindow;

QWindow* topLevelWindowOf(WId id) {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->handle() != nullptr && w->winId() == id) {
            return w;
        }
    }
    return nullptr;
}

void restore(Runtime& rt) {
    const WId window = rt.GetNativeHandle(kMainWindow, kMainWindow);
    if (!rt.GetProperty(kMainWindow, kMainWindow, prop::Window::Visible).toBool()) {
        ShowNextInNormalState(window);
    }
    rt.SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, true);
    // Only after the window is visible: a state write is ignored while hidden.
    rt.SetProperty(kMainWindow, kMainWindow, prop::Window::State, prop::WindowState::Normal);
    // The user clicked for the window: it gets the focus even where the
    // window manager would refuse it to the program's own request.
    ActivateForUser(topLevelWindowOf(window));
    rt.SetProperty(kMainWindow, shell::mw::Tray, prop::Tray::Shown, true);
    rt.SetProperty(kMainWindow, kRestoreItem, prop::Menu::Disabled, true);
}

void minimizeToTray(Runtime& rt, const TrayAvailable& trayAvailable) {
    if (rt.GetProperty(kMainWindow, kMainWindow, prop::Window::State).toInt() !=
        prop::WindowState::Minimized) {
        return;
    }
    if (!trayAvailable()) {
        return; // hidden with no tray there would be no way back
    }
    rt.SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, false);
    rt.SetProperty(kMainWindow, shell::mw::Tray, prop::Tray::Shown, true);
    rt.SetProperty(kMainWindow, kRestoreItem, prop::Menu::Disabled, false);
}

EventResult done() {
    return std::nullopt;
}

TrayControl* trayIcon(const Runtime& rt) {
    return qobject_cast<TrayControl*>(rt.Control(kMainWindow, shell::mw::Tray));
}

// The program's StatusNotifierItem (see OfferToLateHosts); what a host asks
// of it runs as the same click on Qt's icon would.
void offerToLateHosts(Runtime& runtime) {
    TrayControl* icon = trayIcon(runtime);
    auto* menu = qobject_cast<MenuControl*>(runtime.Control(kMainWindow, shell::mw::TrayMenu));
    if (icon == nullptr || menu == nullptr) {
        return;
    }
    Runtime* rt = &runtime;
    const auto dispatch = [rt](const QString& control, int event, QPoint at = {}) {
        if (rt->IsLoaded(kMainWindow)) {
            EventArgs args;
            args.position = at;
            rt->Dispatch(kMainWindow, control, event, args);
        }
    };
    OfferToLateHosts(icon, menu,
                     {[dispatch] { dispatch(shell::mw::Tray, event::Click); },
                      [dispatch](QPoint at) { dispatch(shell::mw::Tray, event::RightClick, at); },
                      [dispatch](const QString& item) { dispatch(item, event::Click); }});
}

// Whether the icon is shown somewhere, so the window may hide to it.
bool iconShown(const Runtime& rt) {
    const TrayControl* icon = trayIcon(rt);
    if (icon != nullptr && icon->throughOwnItem()) {
        return ShownByLateHost(icon);
    }
    // An icon made the XEmbed way, in an XEmbed tray or through the item
    // offered to a host that started later.
    return XEmbedTrayRuns() || ShownByLateHost(icon);
}

} // namespace

void RegisterHandlers(Runtime& runtime, TrayAvailable trayAvailable) {
    if (!trayAvailable) {
        trayAvailable = [&runtime] { return iconShown(runtime); };
    }
    FollowPointerEvents();
    QObject::connect(&runtime, &Runtime::windowLoaded, &runtime, [&runtime](const QString& window) {
        if (window == kMainWindow) {
            offerToLateHosts(runtime);
        }
    });
    runtime.RegisterHandler({kMainWindow, kMainWindow, event::WindowSizeChanged,
                             [trayAvailable](Runtime& rt, const EventArgs&) {
                                 minimizeToTray(rt, trayAvailable);
                                 return done();
                             }});
    runtime.RegisterHandler(
        {kMainWindow, shell::mw::Tray, event::Click, [](Runtime& rt, const EventArgs&) {
             restore(rt);
             return done();
         }});
    runtime.RegisterHandler(
        {kMainWindow, shell::mw::Tray, event::RightClick, [](Runtime& rt, const EventArgs& args) {
             // On native Wayland a menu hangs from a shown window and follows
             // input the program got (Qt needs its serial); opened with the
             // window in the tray, or before any pointer event, it would
             // become a window of its own.
             if (!WindowSystemReportsMinimize() &&
                 (!rt.Window(kMainWindow)->isVisible() || !PointerEventSeen())) {
                 return done();
             }
             // A host may ask for the menu before the pointer was ever over
             // one of the program's windows; the menu opens once Qt knows
             // where the pointer is, at the place the host says its click
             // was: on Xwayland the pointer over a Wayland bar is not known
             // to the X server, which still has the last place it saw it
             // over an X window.
             const std::optional<QPoint> at =
                 args.position.isNull() ? std::nullopt : std::optional<QPoint>(args.position);
             MakePointerKnown(rt.Window(kMainWindow), [&rt, at] {
                 if (rt.IsLoaded(kMainWindow) && !NestedLoop::Ending()) {
                     rt.PopupMenu(kMainWindow, shell::mw::TrayMenu, at);
                 }
             });
             return done();
         }});
    runtime.RegisterHandler(
        {kMainWindow, kRestoreItem, event::Click, [](Runtime& rt, const EventArgs&) {
             restore(rt);
             return done();
         }});
    runtime.RegisterHandler(
        {kMainWindow, kExitItem, event::Click, [](Runtime& rt, const EventArgs&) {
             rt.UnloadWindow(kMainWindow);
             return done();
         }});
}

} // namespace melvaro::tray
