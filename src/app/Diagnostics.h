#pragma once

namespace melvaro::app {

// The environment variable that asks for diagnostics (value 1); the command
// line flag --verbose sets it for this process and the engine's.
inline constexpr char kDebugVariable[] = "MELVARO_DEBUG";
inline constexpr char kVerboseFlag[] = "--verbose";

// Whether diagnostics were asked for.
bool DiagnosticsWanted();

// Before the QApplication is made. Unless diagnostics were asked for, the web
// engine logs only what ends it, Qt's own categories and uncategorized
// warnings stay silent and no category prints its information, so a normal
// start prints nothing; critical messages, the warnings of our own
// categories and what the program itself reports on the standard error still
// print. Rules a user sets in QT_LOGGING_RULES still apply.
void ChooseDiagnostics(int argc, char* argv[]);

} // namespace melvaro::app
