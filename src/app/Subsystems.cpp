#include "app/Subsystems.h"

#include "controlbar/ControlBarHandlers.h"
#include "editor/EditorHandlers.h"
#include "tray/TrayHandlers.h"
#include "update/UpdateCheck.h"
#include "web/WebHandlers.h"

namespace melvaro::app {

void RegisterSubsystemHandlers(Runtime& runtime, const Settings& settings) {
    web::RegisterHandlers(runtime, settings);
    editor::RegisterHandlers(runtime);
    update::RegisterHandlers(runtime, settings);
    tray::RegisterHandlers(runtime);
    controlbar::RegisterHandlers(runtime);
}

} // namespace melvaro::app
