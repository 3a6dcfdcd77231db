#pragma once

#include <QPoint>
#include <QString>
#include <functional>

namespace melvaro {
class MenuControl;
class TrayControl;
} // namespace melvaro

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

// The program's own StatusNotifierItem, with the menu's items and flags, for
// the icon's life. Where Qt's own item would show the icon (TrayControl), it
// is the icon in every StatusNotifierItem host. Where Qt shows the icon
// through an XEmbed tray (the desktop had no host as the icon was made), it
// brings the icon to a host that starts later, or comes back, while no
// XEmbed tray is there. Lives as the icon's child.
void OfferToLateHosts(TrayControl* icon, const MenuControl* menu, StatusItemActions actions);

// A host shows the icon through the item offered above. Answers from what
// the watcher last said, without asking it.
bool ShownByLateHost(const TrayControl* icon);

} // namespace melvaro::tray
