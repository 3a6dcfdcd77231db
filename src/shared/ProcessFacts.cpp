#include "shared/ProcessFacts.h"

#include <limits>

namespace melvaro::facts {

namespace {

// A tick count past this could overflow once turned into milliseconds.
constexpr qint64 kMostTicks = std::numeric_limits<qint64>::max() / 2000;

std::optional<qint64> kilobytesOf(QByteArrayView status, QByteArrayView key) {
    qsizetype from = 0;
    while (from < status.size()) {
        qsizetype end = status.indexOf('\n', from);
        if (end < 0) {
            end = status.size();
        }
        const QByteArrayView line = status.sliced(from, end - from);
        if (line.startsWith(key) && line.size() > key.size() && line[key.size()] == ':') {
            QByteArray value = line.sliced(key.size() + 1).trimmed().toByteArray();
            if (!value.endsWith(" kB")) {
                return std::nullopt;
            }
            value.chop(3);
            bool ok = false;
            const qint64 kb = value.trimmed().toLongLong(&ok);
            // Two such values still add up to bytes that fit.
            if (!ok || kb < 0 || kb > std::numeric_limits<qint64>::max() / 2048) {
                return std::nullopt;
            }
            return kb;
        }
        from = end + 1;
    }
    return std::nullopt;
}

std::optional<qint64> ticksOf(const QByteArray& field) {
    bool ok = false;
    const qint64 ticks = field.toLongLong(&ok);
    if (!ok || ticks < 0 || ticks > kMostTicks) {
        return std::nullopt;
    }
    return ticks;
}

} // namespace

std::optional<ProcessStat> ParseProcessStat(QByteArrayView stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size() || stat[close + 1] != ' ') {
        return std::nullopt;
    }
    ProcessStat facts;
    facts.state = stat[close + 2];
    if (facts.state < 'A' || facts.state > 'z' ||
        (close + 3 < stat.size() && stat[close + 3] != ' ')) {
        return std::nullopt;
    }
    // From the state on (field 3): the user and system time are fields 14
    // and 15.
    const QList<QByteArray> fields = stat.sliced(close + 2).toByteArray().simplified().split(' ');
    if (fields.size() >= 13) {
        const std::optional<qint64> user = ticksOf(fields[11]);
        const std::optional<qint64> system = ticksOf(fields[12]);
        if (user && system) {
            facts.cpuTicks = *user + *system;
        }
    }
    return facts;
}

std::optional<std::chrono::milliseconds> CpuTimeOf(const ProcessStat& stat, long ticksPerSecond) {
    if (!stat.cpuTicks || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*stat.cpuTicks * 1000 / ticksPerSecond);
}

std::optional<qint64> MemoryFromProcStatus(QByteArrayView status) {
    const std::optional<qint64> rss = kilobytesOf(status, "VmRSS");
    if (!rss) {
        return std::nullopt;
    }
    return (*rss + kilobytesOf(status, "VmSwap").value_or(0)) * 1024;
}

std::optional<qint64> AddressSpaceFromStatm(QByteArrayView statm, qint64 pageBytes) {
    const qsizetype end = statm.indexOf(' ');
    bool ok = false;
    const qint64 pages = statm.first(end < 0 ? statm.size() : end).toLongLong(&ok);
    if (!ok || pages < 0 || pageBytes <= 0 ||
        pages > std::numeric_limits<qint64>::max() / pageBytes) {
        return std::nullopt;
    }
    return pages * pageBytes;
}

MappedMemory MappedMemoryFromRollup(QByteArrayView rollup) {
    MappedMemory memory;
    memory.pssKiB = kilobytesOf(rollup, "Pss").value_or(0);
    memory.privateKiB = kilobytesOf(rollup, "Private_Clean").value_or(0) +
                        kilobytesOf(rollup, "Private_Dirty").value_or(0);
    return memory;
}

QList<qint64> ProcessIdsFromChildren(QByteArrayView children) {
    QList<qint64> ids;
    for (const QByteArray& field : children.toByteArray().simplified().split(' ')) {
        bool ok = false;
        const qint64 id = field.toLongLong(&ok);
        if (ok && id > 0) {
            ids << id;
        }
    }
    return ids;
}

} // namespace melvaro::facts
