#include "EditorHandlers.h"
#include "Runtime.h"
#include "Settings.h"
#include "UpdateCheck.h"
#include "WebHandlers.h"

namespace melvaro {

// The handlers of the subsystems built on the shell.
void RegisterSubsystemHandlers(Runtime& runtime, const Settings& settings) {
    web::RegisterHandlers(runtime, settings);
    editor::RegisterHandlers(runtime);
    update::RegisterHandlers(runtime, settings);
}

} // namespace melvaro
