#include "runtime/Controls.h"

#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinStyle.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QShowEvent>
#include <QWindow>

namespace melvaro {

namespace {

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
    : QSystemTrayIcon(parent), qtItemMenu_(std::make_unique<QMenu>()) {
    setToolTip(toolTip);
    if (icon != nullptr) {
        setIcon(QIcon(skin::pixmapFrom(*icon)));
    }
    // Qt makes a platform menu for an icon that it shows through a
    // StatusNotifierItem of its own (Qt 6.4 asks once, at the process's
    // first icon, whether a host runs; from 6.8 on each icon asks whether a
    // watcher runs), and none for an XEmbed icon.
    setContextMenu(qtItemMenu_.get());
    if (qtItemMenu_->platformMenu() == nullptr) {
        setContextMenu(nullptr);
        qtItemMenu_.reset();
    }
}

TrayControl::~TrayControl() {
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
        if (!throughOwnItem()) {
            setVisible(value.toBool());
        }
        if (shown_ != value.toBool()) {
            shown_ = value.toBool();
            emit shownChanged();
        }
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
        return shown_;
    default:
        return std::nullopt;
    }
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
