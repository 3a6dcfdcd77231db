#pragma once

#include "Runtime.h"
#include "Settings.h"

namespace melvaro::update {

// The update button and the tray menu's update item.
void RegisterHandlers(Runtime& runtime, const Settings& settings);

} // namespace melvaro::update
