#pragma once

#include <QString>
#include <optional>

namespace melvaro::app {

inline constexpr char kVersionFlag[] = "--version";
inline constexpr char kHelpFlag[] = "--help";

// What --version prints, one fact a line: the program's version, the Qt it
// runs on and the web engine's version with its Chromium's and the Chromium
// release whose security fixes it carries, all as the libraries loaded now
// report them.
QString VersionText();

// What --help prints: how to start the program and its options.
QString HelpText();

// First thing in main: --version and --help print their text on the standard
// output and give the exit status (0). They need no display, start neither
// the web engine nor a window and never reach a running copy, so they work
// beside one. Nothing when neither was given.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]);

} // namespace melvaro::app
