#pragma once

#include "runtime/Runtime.h"

#include <QString>

namespace melvaro::editor {

// The export file's name, in the program's directory of a portable copy and
// in the user's documents folder otherwise.
inline const QString kExportFileName = QStringLiteral("编辑器文本.txt");

// The editor's colour radios, export and import. An import that cannot be
// read (missing, unreadable, not a regular file, too large) is told in a
// message box with the path and the reason, and the editor keeps its text.
void RegisterHandlers(Runtime& runtime);

// The export into the given directory (the export button passes the export
// folder of this program and user): the editor's text bytes replace the export file as a whole, and
// a failure is told in a message box with the path and the reason.
void ExportEditorText(Runtime& runtime, const QString& directory);

} // namespace melvaro::editor
