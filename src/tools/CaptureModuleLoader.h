#pragma once

#include "shared/ByteSet.h"

#include <QString>

namespace melvaro::tools {

// The capture module's export: takes 0, returns when the user has finished.
using CaptureEntry = int (*)(int);

struct LoadOutcome {
    CaptureEntry entry = nullptr;
    QString reason; // why there is no entry, in words for the user
};

// Loads the module at path only if it is a regular file of this user holding
// exactly the expected bytes, and looks up the export. The file checked is
// the file loaded (through its open descriptor), so it cannot be swapped in
// between. The module stays loaded for the rest of the process.
LoadOutcome LoadVerifiedModule(const QString& path, const ByteSet& expected, const char* symbol);

} // namespace melvaro::tools
