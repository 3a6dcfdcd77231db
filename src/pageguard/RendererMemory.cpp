#include "pageguard/RendererMemory.h"

#include "shared/ProcessFacts.h"

#include <QByteArray>
#include <QByteArrayList>
#include <unistd.h>

namespace melvaro::pageguard {

std::optional<qint64> MemoryFromProcStatus(QByteArrayView status) {
    return facts::MemoryFromProcStatus(status);
}

std::optional<qint64> ProcessMemoryBytes(qint64 pid) {
    return facts::ProcessMemoryBytes(pid);
}

std::optional<char> StateFromProcStat(QByteArrayView stat) {
    const std::optional<facts::ProcessStat> parsed = facts::ParseProcessStat(stat);
    return parsed ? std::optional<char>(parsed->state) : std::nullopt;
}

std::optional<char> ProcessState(qint64 pid) {
    const std::optional<facts::ProcessStat> read = facts::ReadProcessStat(pid);
    return read ? std::optional<char>(read->state) : std::nullopt;
}

bool IsWebEngineCommandLine(QByteArrayView cmdline) {
    // A forked renderer may rewrite its command line as one spaced text.
    const QByteArrayList args = cmdline.toByteArray().replace('\0', ' ').split(' ');
    return !args.isEmpty() && args.first().endsWith("/QtWebEngineProcess");
}

bool IsOwnWebEngineProcess(qint64 pid) {
    return pid > 0 && DescendantProcesses(qint64(::getpid())).contains(pid) &&
           IsWebEngineCommandLine(facts::ProcessCommandLine(pid));
}

QList<qint64> ProcessIdsFromChildren(QByteArrayView children) {
    return facts::ProcessIdsFromChildren(children);
}

QList<qint64> DescendantProcesses(qint64 root) {
    return facts::DescendantProcesses(root);
}

} // namespace melvaro::pageguard
