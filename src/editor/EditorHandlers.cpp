#include "EditorHandlers.h"

namespace melvaro::editor {

void RegisterHandlers(Runtime& runtime) { (void)runtime; }

} // namespace melvaro::editor
