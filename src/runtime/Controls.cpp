#include "runtime/Controls.h"

#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinStyle.h"
#include "shared/StatusWatcher.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace melvaro {

namespace {

// The watcher is asked every 200 ms for up to 10 s until it answers.
constexpr int kWatcherTries = 50;
constexpr int kWatcherRetryMs = 200;

// A window drawn without the window manager's frame is still a window to a
// screen reader, named by its caption, and a browser control the pane that
// holds its web page (Qt's view of a plain widget is a filler).
QAccessibleInterface* windowAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(WindowHost::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<WindowHost*>(object), QAccessible::Window);
    }
    if (key == QLatin1String(BrowserControl::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<BrowserControl*>(object), QAccessible::Pane);
    }
    return nullptr;
}

} // namespace

WindowHost::WindowHost(const QString& name) : QWidget(nullptr) {
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(&windowAccessible);
        return true;
    }();
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

bool WindowSystemReportsMinimize() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

void WindowHost::minimize() {
    showMinimized();
    if (!WindowSystemReportsMinimize()) {
        minimizeUnreported_ = true;
        emit stateChanged();
    }
}

void WindowHost::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closing();
}

void WindowHost::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        emit stateChanged();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        minimizeUnreported_ = false; // the user brought it back
    }
    QWidget::changeEvent(event);
}

void WindowHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit stateChanged();
}

// A window manager that frames windows (openbox) makes each frame at the
// screen's corner, moves the window into it, and only then moves the frame to
// the place the window asked for, telling the window nothing as it is where it
// asked to be. Qt asks the X server for the window's place when the window
// moves into its frame; asked before the frame has moved, it keeps the corner.
// The window shows in its place but reports the corner as its place (the
// window's Left and Top read 0, and a move to the corner does nothing). Once
// the window is on the screen, a place that differs from the one it was shown
// at is asked for again: the window manager answers with the real one.
void WindowHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Not where the window was moved into another (the preview panel in
    // the file dialog, whose file name box has the focus).
    if (isWindow() && focusWidget() == nullptr) {
        focusFirstStop(); // kept for when the window is activated
    }
    // Only shows by the program: the window manager frames the window anew
    // each time it is shown; a spontaneous show is a restore from minimized.
    if (event->spontaneous() || !testAttribute(Qt::WA_Moved) || windowHandle() == nullptr) {
        return;
    }
    placed_ = pos();
    confirmPlace_ = true;
    windowHandle()->installEventFilter(this);
}

bool WindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (confirmPlace_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        confirmPlace_ = false;
        if (pos() != placed_) {
            move(placed_);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool BrowserControl::writeProperty(int index, const QVariant& value) {
    if (index != prop::Browser::Address) {
        return false;
    }
    navigate(QUrl(value.toString()));
    return true;
}

std::optional<QVariant> BrowserControl::readProperty(int index) const {
    if (index != prop::Browser::Address) {
        return std::nullopt;
    }
    return address().toString();
}

TrayControl::TrayControl(const QString& toolTip, const ByteSet* icon, QObject* parent)
    : QSystemTrayIcon(parent) {
    setToolTip(toolTip);
    if (icon != nullptr) {
        setIcon(QIcon(skin::pixmapFrom(*icon)));
    }
}

TrayControl::~TrayControl() {
    // Taken off the bus while the menu it exports still exists.
    setVisible(false);
}

bool TrayControl::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Tray::ToolTip:
        setToolTip(value.toString());
        return true;
    case prop::Tray::Shown:
        // Qt itself adds the icon again when the tray host restarts, or when
        // a tray starts after the icon was shown; taking a shown icon down
        // and up again would only make it flicker and move.
        setVisible(value.toBool());
        return true;
    default:
        return false;
    }
}

std::optional<QVariant> TrayControl::readProperty(int index) const {
    switch (index) {
    case prop::Tray::ToolTip:
        return toolTip();
    case prop::Tray::Shown:
        return isVisible();
    default:
        return std::nullopt;
    }
}

void TrayControl::shareMenu(const MenuControl* menu,
                            std::function<void(const QString& item)> chosen) {
    if (shared_ != nullptr) {
        return;
    }
    chosen_ = std::move(chosen);
    shared_ = std::make_unique<QMenu>();
    for (MenuItemControl* item : menu->items) {
        if (item->caption == QStringLiteral("-")) {
            shared_->addSeparator()->setVisible(!item->hidden);
            continue;
        }
        QAction* action = shared_->addAction(item->caption);
        const auto update = [action, item] {
            action->setText(item->caption);
            action->setEnabled(!item->disabled);
            action->setVisible(!item->hidden);
        };
        update();
        connect(item, &MenuItemControl::changed, action, update);
        // The host's call that chose the item returns first: an item's
        // action may run a modal loop (a message box).
        connect(
            action, &QAction::triggered, this,
            [this, name = item->objectName()] {
                if (chosen_) {
                    chosen_(name);
                }
            },
            Qt::QueuedConnection);
    }
    // Qt shows the icon through a StatusNotifierItem of its own when the
    // desktop had one as the icon was made (Qt 6.4 asks once, at the
    // process's first icon, whether a host runs; from 6.8 on each icon asks
    // whether a watcher runs), and through XEmbed otherwise, for the icon's
    // life. The item hands a menu set here
    // to the host over DBusMenu, as a platform menu that follows the actions
    // as they change. An XEmbed icon makes no platform menu, and would pop a
    // menu set here up by itself instead of the program's own popup.
    setContextMenu(shared_.get());
    if (shared_->platformMenu() == nullptr) {
        setContextMenu(nullptr);
        shared_.reset();
        return;
    }
    auto* watch = new QDBusServiceWatcher(kStatusWatcherService, QDBusConnection::sessionBus(),
                                          QDBusServiceWatcher::WatchForRegistration, this);
    connect(watch, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { watcherStarted(kWatcherTries); });
}

// A watcher that comes back (restarted, or a new session's) is told of the
// item by Qt as soon as it takes its bus name; a watcher that serves its
// object only after taking the name answers that call with UnknownObject,
// and the item stays unknown to it. Once the watcher answers, an item it
// does not list is shown again, which registers it anew.
void TrayControl::watcherStarted(int triesLeft) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kStatusWatcherService, kStatusWatcherPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kStatusWatcherService << QStringLiteral("RegisteredStatusNotifierItems");
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, triesLeft] {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            if (triesLeft > 0) {
                QTimer::singleShot(kWatcherRetryMs, this,
                                   [this, triesLeft] { watcherStarted(triesLeft - 1); });
            }
            return;
        }
        if (!isVisible()) {
            return;
        }
        const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const QStringList items = reply.value().variant().toStringList();
        const bool listed = std::any_of(items.begin(), items.end(), [bus](const QString& item) {
            return bus->servicePid(item.section(QLatin1Char('/'), 0, 0)).value() ==
                   QCoreApplication::applicationPid();
        });
        if (!listed) {
            setVisible(false);
            setVisible(true);
        }
    });
}

DialogControl::DialogControl(const QString& f, QObject* parent) : QObject(parent), filter(f) {}

bool DialogControl::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Dialog::FileName:
        fileName = value.toString();
        return true;
    case prop::Dialog::Filter:
        filter = value.toString();
        return true;
    default:
        return false;
    }
}

std::optional<QVariant> DialogControl::readProperty(int index) const {
    switch (index) {
    case prop::Dialog::FileName:
        return fileName;
    case prop::Dialog::Filter:
        return filter;
    default:
        return std::nullopt;
    }
}

MenuItemControl::MenuItemControl(const MenuItemDef& def, QObject* parent)
    : QObject(parent), caption(def.caption), disabled(def.disabled), hidden(def.hidden) {
    setObjectName(def.caption);
}

bool MenuItemControl::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Menu::Caption:
        caption = value.toString();
        break;
    case prop::Menu::Disabled:
        disabled = value.toBool();
        break;
    case prop::Menu::Hidden:
        hidden = value.toBool();
        break;
    default:
        return false;
    }
    emit changed();
    return true;
}

std::optional<QVariant> MenuItemControl::readProperty(int index) const {
    switch (index) {
    case prop::Menu::Caption:
        return caption;
    case prop::Menu::Disabled:
        return disabled;
    case prop::Menu::Hidden:
        return hidden;
    default:
        return std::nullopt;
    }
}

} // namespace melvaro
