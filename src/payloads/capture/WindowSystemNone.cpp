/*
 * Supplies an empty SyncWithWindowSystem() that returns at once, without waiting.
 */
#include "payloads/capture/LeaveScreen.h"

namespace melvaro::payloads {

void SyncWithWindowSystem() {}

} // namespace melvaro::payloads
