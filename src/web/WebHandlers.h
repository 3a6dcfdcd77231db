#pragma once

#include "runtime/Runtime.h"
#include "shared/Settings.h"

namespace melvaro::web {

// The music service buttons, the lyrics search, the links and the about box.
void RegisterHandlers(Runtime& runtime, const Settings& settings);

} // namespace melvaro::web
