#pragma once

#include <QPoint>
#include <QString>
#include <functional>

class QSystemTrayIcon;

namespace melvaro {
class MenuControl;
}

namespace melvaro::tray {

// What a host asks of the item. Each runs after the host's call has returned,
// so a handler may open a box or a popup.
struct StatusItemActions {
    std::function<void()> activate; // the host's left click
    // The host asks the program for its menu, with the place of its click
    // on the screen (swaybar: the icon's).
    std::function<void(QPoint at)> contextMenu;
    std::function<void(const QString& item)> chosen; // a menu item, by name
};

// An icon that Qt shows through an XEmbed tray for its life (the desktop
// had no StatusNotifierItem host as the icon was made, see TrayControl) also
// appears in a StatusNotifierItem host that starts later, or comes back with
// it, through an item of the program's own with the menu's items and flags.
// While an XEmbed tray is there, that tray alone shows the icon. Lives as the
// icon's child. Does nothing where the platform has no such hosts.
void OfferToLateHosts(QSystemTrayIcon* icon, const MenuControl* menu, StatusItemActions actions);

// A host shows the icon through the item offered above. Answers from what
// the watcher last said, without asking it.
bool ShownByLateHost(const QSystemTrayIcon* icon);

} // namespace melvaro::tray
