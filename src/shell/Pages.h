#pragma once

#include "runtime/Runtime.h"

#include <vector>

namespace melvaro::shell {

// The six pages of the main window, in the order every page change writes them.
enum class Page { Music, Lyrics, Editor, Settings, Home, Help };

// Shows one page and hides the five others; nothing else (it never navigates).
void ShowPage(Runtime& runtime, Page page);

// The seven buttons that only switch pages.
std::vector<EventBinding> PageBindings();

} // namespace melvaro::shell
