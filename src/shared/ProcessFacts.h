#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

// What the system tells about processes and disks: a process's state, CPU
// time and memory, the processes below one, free space and what a folder
// takes. The program, the test support and the benchmarks read them here
// only. The parsers take the text of Linux's /proc files and work anywhere;
// the readers live in one file per platform and know nothing where the
// system offers no such files.
namespace melvaro::facts {

// The facts of one /proc/<pid>/stat line.
struct ProcessStat {
    // 'R' running or waiting for a core, 'S' sleeping, 'Z' ended but not
    // yet reaped, 'X' gone, ...
    char state = 0;
    // User and system time in clock ticks; nothing when the line stops
    // before them.
    std::optional<qint64> cpuTicks;
};

// The facts of the line; nothing when it is not such a line. The command
// name in parentheses may hold spaces and parentheses itself, so the fields
// are counted from the last ')'.
std::optional<ProcessStat> ParseProcessStat(QByteArrayView stat);

// The CPU time of the facts; nothing when they hold none.
std::optional<std::chrono::milliseconds> CpuTimeOf(const ProcessStat& stat, long ticksPerSecond);

// The memory a process holds, resident plus swapped out, from the text of
// /proc/<pid>/status (the VmRSS and VmSwap lines, in kB). Nothing when the
// text has no VmRSS line (a kernel thread, an unreadable file).
std::optional<qint64> MemoryFromProcStatus(QByteArrayView status);

// The address space a process has mapped, in bytes, from the text of
// /proc/<pid>/statm (its first field, in pages of pageBytes); nothing when
// the text does not start with a count.
std::optional<qint64> AddressSpaceFromStatm(QByteArrayView statm, qint64 pageBytes);

// What a process maps, from the text of /proc/<pid>/smaps_rollup.
struct MappedMemory {
    qint64 pssKiB = 0; // its share of every page it maps
    // Pages no other process maps: unlike PSS, not lowered when some other
    // program maps the same libraries for a while.
    qint64 privateKiB = 0;
};
MappedMemory MappedMemoryFromRollup(QByteArrayView rollup);

// The process ids in a /proc/<pid>/task/<tid>/children text.
QList<qint64> ProcessIdsFromChildren(QByteArrayView children);

// Of a running process; nothing (or empty) when it has gone, cannot be read
// or pid is not a process id.
std::optional<ProcessStat> ReadProcessStat(qint64 pid);
std::optional<std::chrono::milliseconds> ProcessCpuTime(qint64 pid);
std::optional<qint64> ProcessMemoryBytes(qint64 pid);
MappedMemory ProcessMappedMemory(qint64 pid);
std::optional<qint64> ProcessAddressSpaceBytes(qint64 pid);
// Its arguments, each ended by a NUL byte (a forked web renderer may have
// rewritten them as one spaced text).
QByteArray ProcessCommandLine(qint64 pid);

// Every process started by root, directly or not (the web engine's zygote
// forks the renderers), in the order found, at most a few thousand.
QList<qint64> DescendantProcesses(qint64 root);

// True while this process holds the file open (the web engine opens and
// closes its databases on threads of its own, with no signal to tell);
// false where the system cannot list a process's open files.
bool ProcessHasOpen(const QString& path);

// The clock ticks per second the CPU times are counted in.
long ClockTicksPerSecond();

// The space the files under folder take on disk (allocated blocks, so a
// sparse file counts what it really uses). Symbolic links are not followed;
// at most maxEntries entries are looked at, so a folder of millions of files
// costs a bounded time. 0 when the folder cannot be read.
qint64 FolderDiskBytes(const QString& folder, int maxEntries = 10000);

// The space left for the user on the file system that holds path; nothing
// when it cannot be asked. One call, cheap enough for every look.
std::optional<qint64> FreeDiskBytes(const QString& path);

} // namespace melvaro::facts
