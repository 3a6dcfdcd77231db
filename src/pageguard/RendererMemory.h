#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace melvaro::pageguard {

// The state of a running process's main thread ('R' running or waiting for
// a core, 'S' sleeping, ...); nothing when it cannot be read.
std::optional<char> ProcessState(qint64 pid);

// Whether a /proc/<pid>/cmdline text (arguments separated by NUL bytes or,
// as forked renderers rewrite it, by spaces) is that of the web engine's
// helper program.
bool IsWebEngineCommandLine(QByteArrayView cmdline);
// Checked just before a renderer is stopped: the process is still one of
// the web engine's started by this program, so a recycled process id never
// costs another program its life.
bool IsOwnWebEngineProcess(qint64 pid);

} // namespace melvaro::pageguard
