/*
 * Offers nothing to late hosts, leaving Qt's own tray check to decide.
 */
#include "tray/StatusItem.h"

namespace melvaro::tray {

void OfferToLateHosts(QSystemTrayIcon*, const MenuControl*, StatusItemActions) {}

bool ShownByLateHost(const QSystemTrayIcon*) {
    return false;
}

} // namespace melvaro::tray
