#include "WebHandlers.h"

namespace melvaro::web {

void RegisterHandlers(Runtime& runtime, const Settings& settings) {
    (void)runtime;
    (void)settings;
}

} // namespace melvaro::web
