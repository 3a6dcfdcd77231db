#include "shared/ProcessFacts.h"

namespace melvaro::facts {

// Without /proc nothing is known about processes, so no page is ever found
// over a budget or hung for its CPU use, and folders cost nothing.
std::optional<ProcessStat> ReadProcessStat(qint64) {
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> ProcessCpuTime(qint64) {
    return std::nullopt;
}

std::optional<qint64> ProcessMemoryBytes(qint64) {
    return std::nullopt;
}

MappedMemory ProcessMappedMemory(qint64) {
    return {};
}

std::optional<qint64> ProcessAddressSpaceBytes(qint64) {
    return std::nullopt;
}

QByteArray ProcessCommandLine(qint64) {
    return {};
}

QList<qint64> DescendantProcesses(qint64) {
    return {};
}

bool ProcessHasOpen(const QString&) {
    return false;
}

long ClockTicksPerSecond() {
    return 100;
}

qint64 FolderDiskBytes(const QString&, int) {
    return 0;
}

std::optional<qint64> FreeDiskBytes(const QString&) {
    return std::nullopt;
}

} // namespace melvaro::facts
