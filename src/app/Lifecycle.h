#pragma once

#include "Runtime.h"

#include <vector>

namespace melvaro {

// The main window's creation handler: caption, window icon, and the editor's
// scroll bars laid out again.
std::vector<EventBinding> LifecycleBindings();

} // namespace melvaro
