#pragma once

#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace melvaro::pageguard {

// The memory a process holds: resident plus swapped out, from the text of
// /proc/<pid>/status (the VmRSS and VmSwap lines, in kB). Nothing when the
// text has no VmRSS line (a kernel thread, an unreadable file).
std::optional<qint64> MemoryFromProcStatus(QByteArrayView status);
// The same for a running process; nothing when it cannot be read.
std::optional<qint64> ProcessMemoryBytes(qint64 pid);

// The state of a process's main thread ('R' running or waiting for a core,
// 'S' sleeping, ...) from the text of /proc/<pid>/stat; nothing when the
// text is not such a line.
std::optional<char> StateFromProcStat(QByteArrayView stat);
// The same for a running process.
std::optional<char> ProcessState(qint64 pid);

// Whether a /proc/<pid>/cmdline text (arguments separated by NUL bytes or,
// as forked renderers rewrite it, by spaces) is that of the web engine's
// helper program.
bool IsWebEngineCommandLine(QByteArrayView cmdline);
// Checked just before a renderer is stopped: the process is still one of
// the web engine's started by this program, so a recycled process id never
// costs another program its life.
bool IsOwnWebEngineProcess(qint64 pid);

// The process ids in a /proc/<pid>/task/<tid>/children text.
QList<qint64> ProcessIdsFromChildren(QByteArrayView children);
// Every process started by root, directly or not (the web engine's zygote
// forks the renderers), found through /proc/<pid>/task/*/children; nothing
// when the kernel does not offer that file.
QList<qint64> DescendantProcesses(qint64 root);

} // namespace melvaro::pageguard
