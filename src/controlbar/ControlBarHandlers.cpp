#include "controlbar/ControlBarHandlers.h"

#include "controlbar/BarWindow.h"
#include "controlbar/ControlBarForm.h"
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"

#include <QGuiApplication>
#include <QScreen>

namespace melvaro::controlbar {

namespace {

using shell::kMainWindow;
const QString& kBar = kControlBarWindow;

EventResult done() {
    return std::nullopt;
}

bool ticked(Runtime& rt, const QString& box) {
    return rt.GetProperty(kBar, box, prop::Check::Checked).toBool();
}

// The middle of the primary screen, at its top; with several monitors the
// primary need not start at the desktop's corner.
void place(Runtime& rt) {
    const QRect screen = PrimaryScreenGeometry();
    rt.SetProperty(kBar, kBar, prop::Common::Left, screen.left() + screen.width() / 2);
    rt.SetProperty(kBar, kBar, prop::Common::Top, screen.top());
    rt.SetProperty(kBar, kBar, prop::Window::TopMost, true);
    KeepOffTaskbar(rt.GetNativeHandle(kBar, kBar),
                   rt.GetProperty(kBar, kBar, prop::Common::Visible).toBool());
    if (QWidget* bar = rt.Window(kBar)) {
        KeepPlaceAndAbove(*bar);
    }
}

// The order of the writes is the one the bar has always used; unlocking
// shows the close button whatever 禁止关闭 says.
void lockOrUnlock(Runtime& rt) {
    // Read once, so that all the writes below follow the same state of the box.
    const bool locked = ticked(rt, cb::Lock);
    rt.SetProperty(kBar, cb::VolumeUp, prop::Button::Disabled, locked);
    rt.SetProperty(kBar, cb::VolumeDown, prop::Button::Disabled, locked);
    rt.SetProperty(kBar, cb::Mute, prop::Button::Disabled, locked);
    if (locked) {
        rt.SetProperty(kBar, cb::NoClose, prop::Check::Disabled, true);
        // Hiding the frame's buttons takes the close button away, and with NoClose disabled as
        // well its click handler cannot bring it back while the bar is locked.
        rt.SetProperty(kBar, cb::Frame, prop::Frame::ControlButtons, false);
        rt.SetProperty(kBar, cb::HideMainWindow, prop::Check::Disabled, true);
    } else {
        rt.SetProperty(kBar, cb::HideMainWindow, prop::Check::Disabled, false);
        rt.SetProperty(kBar, cb::Frame, prop::Frame::ControlButtons, true);
        rt.SetProperty(kBar, cb::NoClose, prop::Check::Disabled, false);
    }
}

// The names of one window's volume buttons.
struct VolumeButtons {
    const QString& up;
    const QString& down;
    const QString& mute;
};

void registerVolumeButtons(Runtime& runtime, const QString& window, const VolumeButtons& names,
                           const std::shared_ptr<VolumeKeys>& keys) {
    const std::pair<QString, VolumeKey> buttons[] = {
        {names.up, VolumeKey::Up}, {names.down, VolumeKey::Down}, {names.mute, VolumeKey::Mute}};
    for (const auto& [button, key] : buttons) {
        runtime.RegisterHandler(
            {window, button, event::Click, [keys, key = key](Runtime&, const EventArgs&) {
                 keys->Press(key);
                 return done();
             }});
    }
}

} // namespace

QRect PrimaryScreenGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the empty rectangle makes the width 0 and puts the bar at 0, 0.
    return screen != nullptr ? screen->geometry() : QRect();
}

int GetScreenWidth() {
    return PrimaryScreenGeometry().width();
}

void RegisterHandlers(Runtime& runtime, std::shared_ptr<VolumeKeys> keys) {
    if (keys == nullptr) {
        keys = MakeDesktopVolumeKeys();
    }
    runtime.RegisterForm(MakeControlBarForm());
    runtime.RegisterHandler(
        {kMainWindow, shell::mw::ConsoleButton, event::Click, [](Runtime& rt, const EventArgs&) {
             rt.LoadWindow(kBar);
             return done();
         }});
    runtime.RegisterHandler({kBar, kBar, event::WindowCreated, [](Runtime& rt, const EventArgs&) {
                                 place(rt);
                                 return done();
                             }});
    runtime.RegisterHandler(
        {kBar, cb::HideMainWindow, event::Click, [](Runtime& rt, const EventArgs&) {
             // Stored, not applied, once the main window is gone.
             rt.SetProperty(kMainWindow, kMainWindow, prop::Window::Visible,
                            !ticked(rt, cb::HideMainWindow));
             return done();
         }});
    runtime.RegisterHandler({kBar, cb::NoClose, event::Click, [](Runtime& rt, const EventArgs&) {
                                 rt.SetProperty(kBar, cb::Frame, prop::Frame::ControlButtons,
                                                !ticked(rt, cb::NoClose));
                                 return done();
                             }});
    runtime.RegisterHandler({kBar, cb::Lock, event::Click, [](Runtime& rt, const EventArgs&) {
                                 lockOrUnlock(rt);
                                 return done();
                             }});
    registerVolumeButtons(
        runtime, kMainWindow,
        {shell::mw::VolumeUpButton, shell::mw::VolumeDownButton, shell::mw::MuteButton}, keys);
    registerVolumeButtons(runtime, kBar, {cb::VolumeUp, cb::VolumeDown, cb::Mute}, keys);
}

} // namespace melvaro::controlbar
