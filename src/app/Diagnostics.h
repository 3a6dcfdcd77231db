#pragma once

#include "shared/DebugOutput.h"

namespace melvaro::app {

// Sets kDebugVariable for this process and the ones it starts.
inline constexpr char kVerboseFlag[] = "--verbose";

// Before the QApplication is made. Unless diagnostics were asked for, the web
// engine logs only what ends it, Qt's own categories and uncategorized
// warnings stay silent and no category prints its information, so a normal
// start prints nothing; critical messages, the warnings of our own
// categories and what the program itself reports on the standard error still
// print. Rules a user sets in QT_LOGGING_RULES still apply.
void ChooseDiagnostics(int argc, char* argv[]);

} // namespace melvaro::app
