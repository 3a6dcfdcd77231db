#include "runtime/Controls.h"

#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinStyle.h"

#include <QCloseEvent>
#include <QIcon>

namespace melvaro {

WindowHost::WindowHost(const QString& name) : QWidget(nullptr) {
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void WindowHost::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closing();
}

void WindowHost::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        emit stateChanged();
    }
    QWidget::changeEvent(event);
}

void WindowHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit stateChanged();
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

bool TrayControl::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Tray::ToolTip:
        setToolTip(value.toString());
        return true;
    case prop::Tray::Shown:
        // Qt itself adds the icon again when the tray host restarts; taking a
        // shown icon down and up again would only make it flicker and move.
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
        return true;
    case prop::Menu::Disabled:
        disabled = value.toBool();
        return true;
    case prop::Menu::Hidden:
        hidden = value.toBool();
        return true;
    default:
        return false;
    }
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
