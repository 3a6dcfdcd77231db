#pragma once

#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace melvaro::browser {

// The memory a process holds: resident plus swapped out, from the text of
// /proc/<pid>/status (the VmRSS and VmSwap lines, in kB). Nothing when the
// text has no VmRSS line (a kernel thread, an unreadable file).
std::optional<qint64> MemoryFromProcStatus(QByteArrayView status);
// The same for a running process; nothing when it cannot be read.
std::optional<qint64> ProcessMemoryBytes(qint64 pid);

// Whether a /proc/<pid>/cmdline text (arguments separated by NUL bytes) is
// that of a web engine renderer process.
bool IsRendererCommandLine(QByteArrayView cmdline);
// Checked just before a renderer is stopped, so a recycled process id never
// costs another program its life.
bool IsRendererProcess(qint64 pid);

// The process ids in a /proc/<pid>/task/<tid>/children text.
QList<qint64> ProcessIdsFromChildren(QByteArrayView children);
// Every process started by root, directly or not (the web engine's zygote
// forks the renderers), found through /proc/<pid>/task/*/children; nothing
// when the kernel does not offer that file.
QList<qint64> DescendantProcesses(qint64 root);

} // namespace melvaro::browser
