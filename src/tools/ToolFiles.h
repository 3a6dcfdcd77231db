#pragma once

#include "shared/ByteSet.h"

#include <QString>
#include <sys/types.h>

// Writing tool files and starting tool programs, without widgets.
namespace melvaro::tools {

struct Outcome {
    bool ok = false;
    QString reason; // why not, in words for the user
};

// A file may be replaced when nothing is there or it is a regular file of
// this user; a symbolic link or another user's file is refused.
Outcome CheckReplaceable(const QString& path);

// Replaces the file as a whole: the bytes go to a temporary file in the same
// folder, get the permissions, and are renamed over the path. A program still
// running from the old file keeps its copy. What CheckReplaceable refuses is
// left alone here too.
Outcome WriteFileAtomically(const QString& path, const ByteSet& bytes, mode_t permissions);

struct StartOutcome {
    bool started = false;
    pid_t pid = 0;
    QString reason;
};

// Starts the program with no arguments in the working directory as a process
// of its own session that outlives this one: no descriptors but standard
// input, output and error are passed on, and signals start at their
// defaults. Its standard error is ours only while diagnostics are wanted
// (DiagnosticsWanted), /dev/null otherwise. Returns once the program is running (its file was
// executed) or failed to, waiting at most timeoutMs.
StartOutcome StartDetached(const QString& program, const QString& workingDirectory,
                           int timeoutMs = 1000);

// True when the process no longer runs (gone, or ended and not yet reaped).
bool HasEnded(pid_t pid);

// The first of the names that is an executable file in one of the folders of
// the search path (a PATH value); empty when none is.
QString FindOnPath(const QStringList& names, const QString& searchPath);

} // namespace melvaro::tools
