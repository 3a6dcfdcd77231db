#include "controlbar/BarWindow.h"

namespace melvaro::controlbar {

void KeepOffTaskbar(WId, bool) {}

void KeepPlaceAndAbove(QWidget&) {}

} // namespace melvaro::controlbar
