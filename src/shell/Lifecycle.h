#pragma once

#include "runtime/Runtime.h"

#include <vector>

namespace melvaro::shell {

// The main window's creation handler: caption, window icon, and the editor's
// scroll bars laid out again.
std::vector<EventBinding> LifecycleBindings();

} // namespace melvaro::shell
