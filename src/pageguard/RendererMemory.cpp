#include "pageguard/RendererMemory.h"

#include "shared/ProcessFacts.h"

#include <QByteArray>
#include <QByteArrayList>
#include <unistd.h>

namespace melvaro::pageguard {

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
    return pid > 0 && facts::DescendantProcesses(qint64(::getpid())).contains(pid) &&
           IsWebEngineCommandLine(facts::ProcessCommandLine(pid));
}

} // namespace melvaro::pageguard
