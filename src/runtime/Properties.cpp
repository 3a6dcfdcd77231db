#include "runtime/Controls.h"
#include "runtime/LoadedWindow.h"
#include "runtime/PropertyIndex.h"
#include "runtime/Runtime.h"
#include "runtime/skin/SkinStyle.h"

#include <QApplication>
#include <QWindow>

// Property reads and writes of the windows and their controls.
namespace melvaro {

namespace {

QObject* asObject(PropertyTarget* t) {
    return dynamic_cast<QObject*>(t);
}

} // namespace

PropertyTarget* Runtime::targetOf(Loaded& w, const QString& control) {
    const auto it = w.controls.find(control);
    if (it == w.controls.end() || it->second == nullptr) {
        Fatal(QStringLiteral("控件不存在：") + control);
    }
    auto* target = dynamic_cast<PropertyTarget*>(it->second.data());
    if (target == nullptr) {
        Fatal(QStringLiteral("控件没有属性：") + control);
    }
    return target;
}

void Runtime::SetProperty(const QString& window, const QString& control, int index,
                          const QVariant& value) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        if (index >= 0 && index <= prop::Common::LastCommon) {
            pending_[window].push_back({control, index, value});
            return;
        }
        Fatal(kWindowNotLoaded);
    }
    if (control == window) {
        writeWindowProperty(*w, index, value);
    } else {
        PropertyTarget* target = targetOf(*w, control);
        auto* widget = qobject_cast<QWidget*>(asObject(target));
        if (!target->writeProperty(index, value) &&
            (widget == nullptr || !writeCommon(widget, index, value))) {
            Fatal(QStringLiteral("属性不存在：%1 %2").arg(control).arg(index));
        }
    }
    emit propertyWritten(window, control, index, value);
}

QVariant Runtime::GetProperty(const QString& window, const QString& control, int index) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kWindowNotLoaded);
    }
    if (control == window) {
        return readWindowProperty(*w, index);
    }
    PropertyTarget* target = targetOf(*w, control);
    if (std::optional<QVariant> v = target->readProperty(index)) {
        return *v;
    }
    auto* widget = qobject_cast<QWidget*>(asObject(target));
    if (widget != nullptr) {
        if (std::optional<QVariant> v = readCommon(widget, index)) {
            return *v;
        }
    }
    Fatal(QStringLiteral("属性不存在：%1 %2").arg(control).arg(index));
}

bool Runtime::writeCommon(QWidget* widget, int index, const QVariant& value) {
    QRect g = widget->geometry();
    switch (index) {
    case prop::Common::Left:
        g.moveLeft(value.toInt());
        break;
    case prop::Common::Top:
        g.moveTop(value.toInt());
        break;
    case prop::Common::Width:
        g.setWidth(value.toInt());
        break;
    case prop::Common::Height:
        g.setHeight(value.toInt());
        break;
    case prop::Common::Disabled:
        widget->setEnabled(!value.toBool());
        return true;
    case prop::Common::Visible:
        widget->setVisible(value.toBool());
        return true;
    case prop::Common::ToolTip:
        widget->setToolTip(value.toString());
        return true;
    case prop::Common::Tag:
        widget->setProperty("melvaroTag", value);
        return true;
    default:
        return false;
    }
    widget->setGeometry(g);
    return true;
}

std::optional<QVariant> Runtime::readCommon(QWidget* widget, int index) const {
    switch (index) {
    case prop::Common::Left:
        return widget->x();
    case prop::Common::Top:
        return widget->y();
    case prop::Common::Width:
        return widget->width();
    case prop::Common::Height:
        return widget->height();
    case prop::Common::Disabled:
        return !widget->isEnabled();
    case prop::Common::Visible:
        return widget->isWindow() ? widget->isVisible()
                                  : widget->isVisibleTo(widget->parentWidget());
    case prop::Common::ToolTip:
        return widget->toolTip();
    case prop::Common::Tag:
        return widget->property("melvaroTag");
    default:
        return std::nullopt;
    }
}

void Runtime::writeWindowProperty(Loaded& w, int index, const QVariant& value) {
    WindowHost* host = w.host;
    switch (index) {
    case prop::Window::Caption:
        host->setWindowTitle(value.toString());
        return;
    case prop::Window::Icon:
        host->setWindowIcon(QIcon(skin::pixmapFrom(value.value<ByteSet>())));
        return;
    case prop::Window::Visible:
        if (value.toBool()) {
            host->clearUnreportedMinimize();
        }
        if (value.toBool() && !host->isVisible() && host->isMinimized()) {
            // A window hidden while minimized is shown as an ordinary one:
            // mapped iconic, the window manager would report it minimized
            // again after a following restore.
            host->setWindowState(host->windowState() & ~Qt::WindowMinimized);
        }
        break;
    case prop::Window::State:
        switch (value.toInt()) {
        case prop::WindowState::Normal:
            // Ignored while the window is hidden.
            if (host->isVisible()) {
                host->clearUnreportedMinimize();
                host->showNormal();
                host->raise();
                host->activateWindow();
                // Hiding a window leaves it Qt's focus window, though no
                // longer the active one. When the window system's focus-out
                // and focus-in come close together (a fast double click on
                // the tray icon), Qt sees no focus change, and the window,
                // shown with the keyboard focus, was never made active again.
                if (QGuiApplication::focusWindow() == host->windowHandle() &&
                    QApplication::activeWindow() != host) {
                    // Qt 6.5 deprecated this for activateWindow(), which
                    // is what did not take here; nothing public replaces it.
                    QT_WARNING_PUSH
                    QT_WARNING_DISABLE_DEPRECATED
                    QApplication::setActiveWindow(host);
                    QT_WARNING_POP
                }
            }
            return;
        case prop::WindowState::Minimized:
            host->minimize();
            return;
        default:
            return; // the windows here cannot be maximized
        }
    case prop::Window::TopMost: {
        const bool on = value.toBool();
        Qt::WindowFlags flags = host->windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, on);
        if (flags != host->windowFlags()) {
            // Told to the window system in place: neither moved, resized,
            // hidden nor activated (QWidget::setWindowFlags would unmap it).
            host->overrideWindowFlags(flags);
            if (QWindow* native = host->windowHandle()) {
                native->setFlags(flags);
            }
        }
        if (!on) {
            applyTopMostToOthers(host->objectName());
        }
        return;
    }
    default:
        break;
    }
    if (!writeCommon(host, index, value)) {
        Fatal(QStringLiteral("属性不存在：%1 %2").arg(host->objectName()).arg(index));
    }
}

void Runtime::applyTopMostToOthers(const QString& except) {
    // Windows without a taskbar button that asked to stay on top (the control
    // bar) are put back above the others.
    for (auto& [name, w] : loaded_) {
        if (name == except || w->form->ownTaskbarButton || !w->host->isVisible()) {
            continue;
        }
        if (w->host->windowFlags() & Qt::WindowStaysOnTopHint) {
            w->host->raise();
        }
    }
}

QVariant Runtime::readWindowProperty(Loaded& w, int index) {
    WindowHost* host = w.host;
    switch (index) {
    case prop::Window::Caption:
        return host->windowTitle();
    case prop::Window::State:
        if (host->isMinimized() || host->minimizeUnreported()) {
            return prop::WindowState::Minimized;
        }
        return host->isMaximized() ? prop::WindowState::Maximized : prop::WindowState::Normal;
    case prop::Window::TopMost:
        return bool(host->windowFlags() & Qt::WindowStaysOnTopHint);
    default:
        break;
    }
    if (std::optional<QVariant> v = readCommon(host, index)) {
        return *v;
    }
    Fatal(QStringLiteral("属性不存在：%1 %2").arg(host->objectName()).arg(index));
}

} // namespace melvaro
