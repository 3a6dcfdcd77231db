/*
 * Hands one runtime to each subsystem in turn, so their handlers are registered before Application
 * loads the main window.
 */
#include "app/Subsystems.h"

#include "appearance/AppearanceHandlers.h"
#include "controlbar/ControlBarHandlers.h"
#include "editor/EditorHandlers.h"
#include "mpris/MprisHandlers.h"
#include "picker/PictureDialog.h"
#include "tools/ToolHandlers.h"
#include "tray/TrayHandlers.h"
#include "update/UpdateCheck.h"
#include "web/WebHandlers.h"

namespace melvaro::app {

// Application passes its settings_ member, which is destroyed after the runtime, so a reference
// held by a handler stays valid until then.
void RegisterSubsystemHandlers(Runtime& runtime, const Settings& settings) {
    web::RegisterHandlers(runtime, settings);
    editor::RegisterHandlers(runtime);
    update::RegisterHandlers(runtime, settings);
    picker::RegisterHandlers(runtime);
    appearance::RegisterHandlers(runtime);
    tools::RegisterHandlers(runtime);
    tray::RegisterHandlers(runtime);
    controlbar::RegisterHandlers(runtime);
    mpris::RegisterHandlers(runtime);
}

} // namespace melvaro::app
