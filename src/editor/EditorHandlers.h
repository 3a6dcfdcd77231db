#pragma once

#include "Runtime.h"

namespace melvaro::editor {

// The editor's colour radios, export and import.
void RegisterHandlers(Runtime& runtime);

} // namespace melvaro::editor
