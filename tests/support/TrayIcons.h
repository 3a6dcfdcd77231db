#pragma once

// The program's tray icon as an XEmbed tray shows it: the icon's own window
// embedded in the tray, a pointer put on it where the X server has it, and
// clicks there.
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace melvaro::test {

// The deepest window under the pointer, as the X server sees it.
inline xcb_window_t windowUnderPointer() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (xcb_connection_has_error(c) == 0) {
        xcb_window_t next = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        while (next != XCB_WINDOW_NONE) {
            window = next;
            xcb_query_pointer_reply_t* reply =
                xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
            next = reply != nullptr ? reply->child : xcb_window_t(XCB_WINDOW_NONE);
            std::free(reply);
        }
    }
    xcb_disconnect(c);
    return window;
}

// An XEmbed tray runs: the display's tray selection has an owner. Not
// QSystemTrayIcon::isSystemTrayAvailable, which from Qt 6.8 on is also true
// while a StatusNotifierItem watcher runs.
inline bool xembedTrayRuns() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    bool owned = false;
    if (xcb_connection_has_error(c) == 0) {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
        xcb_get_selection_owner_reply_t* owner =
            atom != nullptr
                ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)
                : nullptr;
        owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        std::free(atom);
    }
    xcb_disconnect(c);
    return owned;
}

// Clicks of the pointer's button where the pointer is, by the X server (a
// double click with count 2, the clicks `delayMs` apart), that pair with no
// click before: Qt takes a press within the double-click interval of the one
// before, where the pointer has not moved, as the second of a double click,
// on whichever window it lands, one made since as well (the next test's icon
// in the same place, reached within 400 ms on a quick machine). So the
// interval since the last click made here passes first.
inline bool clickAlone(int button, int count = 1, int delayMs = 80) {
    static QDeadlineTimer unpaired;
    if (!QTest::qWaitFor([] { return unpaired.hasExpired(); }, 10000)) {
        return false;
    }
    const bool clicked =
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("click"), QStringLiteral("--repeat"),
                           QString::number(count), QStringLiteral("--delay"),
                           QString::number(delayMs), QString::number(button)}) == 0;
    // The last press happened before xdotool ended.
    unpaired.setRemainingTime(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    return clicked;
}

// Counts, from its making on, the pointer events from the window system that
// reach the program's windows: Qt learns the pointer's place from them.
class PointerEvents : public QObject {
public:
    PointerEvents() { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            count_ += event->spontaneous() && watched->isWindowType() ? 1 : 0;
            break;
        default:
            break;
        }
        return false;
    }

private:
    int count_ = 0;
};

// The icon's own window, made for a tray; none while the icon is in none.
inline QWidget* iconWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QSystemTrayIconSys")) {
            return w;
        }
    }
    return nullptr;
}

// The icon's window is shown in a tray that placed it.
inline bool iconInTray(const QSystemTrayIcon* icon) {
    const QWidget* w = iconWindow();
    return w != nullptr && w->isVisible() && icon->geometry().isValid();
}

// Puts the pointer on the icon where the X server has it: a tray lays its
// icons out again after one is added, so where Qt last saw the icon is not
// always where a click lands. False when it never got there.
inline bool pointAtIcon(const QSystemTrayIcon* icon, int timeoutMs = 20000) {
    if (!QTest::qWaitFor([icon] { return iconInTray(icon); }, timeoutMs)) {
        return false;
    }
    return QTest::qWaitFor(
        [icon] {
            const QPoint at = icon->geometry().center();
            return QProcess::execute(QStringLiteral("xdotool"),
                                     {QStringLiteral("mousemove"), QString::number(at.x()),
                                      QString::number(at.y())}) == 0 &&
                   iconWindow() != nullptr &&
                   windowUnderPointer() == xcb_window_t(iconWindow()->winId());
        },
        timeoutMs);
}

} // namespace melvaro::test
