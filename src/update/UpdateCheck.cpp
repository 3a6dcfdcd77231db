#include "UpdateCheck.h"

namespace melvaro::update {

void RegisterHandlers(Runtime& runtime, const Settings& settings) {
    (void)runtime;
    (void)settings;
}

} // namespace melvaro::update
