#include "tray/WindowHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <xcb/xcb.h>

namespace melvaro::tray {

namespace {

// WM_HINTS: nine 32-bit fields; flags first, the initial state third.
constexpr std::uint32_t kStateHint = 1u << 1;
constexpr std::uint32_t kNormalState = 1;
// _NET_ACTIVE_WINDOW's source indication of a pager: a request on the user's
// behalf, which focus stealing prevention lets through.
constexpr std::uint32_t kSourcePager = 2;
// A window that is not on screen by then was not shown after all.
constexpr int kExposeWaitMs = 10000;
const QString kPendingActivation = QStringLiteral("melvaroPendingActivation");
// Qt takes an event of the X server's in its next round of events; one that
// does not come by then never will.
constexpr int kPointerToldWaitMs = 2000;

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The X server's time now, read the ICCCM way: a property change on a window
// of our own comes back with the server's timestamp. Done on a connection of
// its own, so no event of Qt's is taken. The click being answered happened
// at or before it, so the window manager takes it as the latest user action.
xcb_timestamp_t serverTimeNow() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t probe = xcb_generate_id(c);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        xcb_change_property(c, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(c);
        // Ends with the notification, or with the connection should the
        // server go away.
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            const bool notified = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (notified) {
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            }
            std::free(event);
            if (notified) {
                break;
            }
        }
        xcb_destroy_window(c, probe);
    }
    xcb_disconnect(c);
    return time;
}

void askForActivation(xcb_window_t window) {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr) {
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = kSourcePager;
    message.data.data32[1] = serverTimeNow();
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Asks once the window manager has put the window on screen: before that it
// does not manage the window and ignores requests about it.
class ActivateWhenExposed : public QObject {
public:
    explicit ActivateWhenExposed(QWindow* window) : QObject(window), window_(window) {
        setObjectName(kPendingActivation);
        window->installEventFilter(this);
        QTimer::singleShot(kExposeWaitMs, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
            askForActivation(xcb_window_t(window_->winId()));
            deleteLater();
            window_->removeEventFilter(this);
        }
        return false;
    }

private:
    QPointer<QWindow> window_;
};

bool isPointerEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Notes the first pointer event from the window system that reaches one of
// the program's windows: Qt has taken the pointer's place from it.
class PointerWatch : public QObject {
    Q_OBJECT
public:
    explicit PointerWatch(QCoreApplication* app) : QObject(app) { app->installEventFilter(this); }
    bool seen() const { return seen_; }

signals:
    void pointerSeen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->spontaneous() && watched->isWindowType() &&
            isPointerEvent(event->type())) {
            seen_ = true;
            QCoreApplication::instance()->removeEventFilter(this);
            emit pointerSeen();
        }
        return false;
    }

private:
    bool seen_ = false;
};

// A request of MakePointerKnown waiting for the pointer's place to come back
// from the X server.
const QString kPendingPointer = QStringLiteral("melvaroPendingPointer");

class PointerTold : public QObject {
    Q_OBJECT
public:
    PointerTold(QObject* context, std::function<void()> then)
        : QObject(context), then_(std::move(then)) {
        setObjectName(kPendingPointer);
        probe_.create();
        QTimer::singleShot(kPointerToldWaitMs, this, &PointerTold::done);
    }
    const QWindow& probe() const { return probe_; }

    // Reached from inside the delivery of the pointer event to the probe.
    // What follows may run a loop of its own (the menu), in which newer Qt
    // runs this object's deferred deletion, and the probe would go while Qt
    // still delivers the event to it: it runs once the delivery is over.
    void done() {
        if (!then_) {
            return;
        }
        QMetaObject::invokeMethod(parent(), std::exchange(then_, {}), Qt::QueuedConnection);
        deleteLater();
    }

private:
    QWindow probe_;
    std::function<void()> then_;
};

PointerWatch* pointerWatch() {
    static QPointer<PointerWatch> watch;
    if (watch == nullptr && QCoreApplication::instance() != nullptr) {
        watch = new PointerWatch(QCoreApplication::instance());
    }
    return watch;
}

// The pointer's place on the root, as the X server reports a move of it, to
// a window of the program's own that shows nothing.
void tellPointer(xcb_connection_t* c, const QWindow& probe) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (pointer == nullptr || pointer->same_screen == 0) {
        std::free(pointer);
        return;
    }
    xcb_motion_notify_event_t motion{};
    motion.response_type = XCB_MOTION_NOTIFY;
    motion.time = XCB_CURRENT_TIME;
    motion.root = root;
    motion.event = xcb_window_t(probe.winId());
    motion.child = XCB_WINDOW_NONE;
    motion.root_x = pointer->root_x;
    motion.root_y = pointer->root_y;
    motion.event_x = std::int16_t(pointer->root_x - probe.x());
    motion.event_y = std::int16_t(pointer->root_y - probe.y());
    motion.state = pointer->mask;
    motion.same_screen = 1;
    std::free(pointer);
    // No event mask: the event goes to the window's own client, this one.
    xcb_send_event(c, 0, motion.event, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&motion));
    xcb_flush(c);
}

// The tray selection of the display's screen, the one Qt's windows are on.
xcb_atom_t traySelection(xcb_connection_t* c) {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    return internAtom(c, name.c_str());
}

} // namespace

bool XEmbedTrayRuns() {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr) {
        return false;
    }
    // Asked on every minimize: the atom is the display's for its life, so
    // only the owner costs a round trip.
    static xcb_connection_t* atomFor = nullptr;
    static xcb_atom_t selection = XCB_ATOM_NONE;
    if (atomFor != c || selection == XCB_ATOM_NONE) {
        selection = traySelection(c);
        atomFor = c;
    }
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void FollowPointerEvents() {
    (void)pointerWatch();
}

void MakePointerKnown(QObject* context, std::function<void()> then) {
    PointerWatch* watch = pointerWatch();
    xcb_connection_t* c = qtConnection();
    if (watch == nullptr || watch->seen() || c == nullptr) {
        then();
        return;
    }
    // The latest request waits, once; the window it was told through lives
    // as long as the wait.
    delete context->findChild<PointerTold*>(kPendingPointer, Qt::FindDirectChildrenOnly);
    auto* told = new PointerTold(context, std::move(then));
    QObject::connect(watch, &PointerWatch::pointerSeen, told, &PointerTold::done);
    tellPointer(c, told->probe());
}

bool PointerEventSeen() {
    const PointerWatch* watch = pointerWatch();
    return watch == nullptr || watch->seen();
}

void ShowNextInNormalState(WId window) {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || window == 0) {
        return;
    }
    const auto id = xcb_window_t(window);
    std::array<std::uint32_t, 9> hints{};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply != nullptr && reply->format == 32) {
        const int length = xcb_get_property_value_length(reply);
        std::memcpy(hints.data(), xcb_get_property_value(reply),
                    std::min<std::size_t>(std::size_t(length), sizeof hints));
    }
    std::free(reply);
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        std::uint32_t(hints.size()), hints.data());
    xcb_flush(c);
}

} // namespace melvaro::tray

namespace melvaro::tray {

void ActivateForUser(QWindow* window) {
    if (window == nullptr || window->handle() == nullptr || qtConnection() == nullptr) {
        return;
    }
    if (window->isExposed()) {
        askForActivation(xcb_window_t(window->winId()));
        return;
    }
    // The latest click asks, once.
    delete window->findChild<QObject*>(kPendingActivation, Qt::FindDirectChildrenOnly);
    new ActivateWhenExposed(window);
}

} // namespace melvaro::tray

#include "WindowHintsX11.moc"
