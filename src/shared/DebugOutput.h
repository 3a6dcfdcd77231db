#pragma once

// Whether whoever runs the program asked for its diagnostics. They go to the
// standard error, with what the programs it starts print there; a normal run
// keeps both off it.
namespace melvaro {

// The environment variable that asks for diagnostics (value 1); the command
// line flag --verbose sets it for this process and the ones it starts.
inline constexpr char kDebugVariable[] = "MELVARO_DEBUG";

// Read at each call, so a program started later follows the current value.
bool DiagnosticsWanted();

} // namespace melvaro
