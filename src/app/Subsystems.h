#pragma once

#include "runtime/Runtime.h"
#include "shared/Settings.h"

namespace melvaro::app {

// The handlers of every subsystem built on the shell.
void RegisterSubsystemHandlers(Runtime& runtime, const Settings& settings);

} // namespace melvaro::app
