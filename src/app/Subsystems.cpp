#include "Runtime.h"
#include "Settings.h"

namespace melvaro {

// The handlers of the subsystems built on the shell.
void RegisterSubsystemHandlers(Runtime& runtime, const Settings& settings) {
    (void)runtime;
    (void)settings;
}

} // namespace melvaro
