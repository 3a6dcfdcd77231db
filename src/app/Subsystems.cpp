#include "app/Subsystems.h"

#include "editor/EditorHandlers.h"
#include "mpris/MprisHandlers.h"
#include "update/UpdateCheck.h"
#include "web/WebHandlers.h"

namespace melvaro::app {

void RegisterSubsystemHandlers(Runtime& runtime, const Settings& settings) {
    web::RegisterHandlers(runtime, settings);
    editor::RegisterHandlers(runtime);
    update::RegisterHandlers(runtime, settings);
    mpris::RegisterHandlers(runtime);
}

} // namespace melvaro::app
