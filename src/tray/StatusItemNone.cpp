#include "tray/StatusItem.h"

namespace melvaro::tray {

void OfferToLateHosts(TrayControl*, const MenuControl*, StatusItemActions) {}

bool ShownByLateHost(const TrayControl*) {
    return false;
}

} // namespace melvaro::tray
