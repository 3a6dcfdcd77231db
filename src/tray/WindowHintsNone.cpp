#include "tray/WindowHints.h"

namespace melvaro::tray {

void ShowNextInNormalState(WId) {}

} // namespace melvaro::tray
