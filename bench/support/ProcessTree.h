#pragma once

// What a program costs, counted over its whole process tree (the web
// engine's renderers and helpers included): proportional set size and the
// CPU time used so far.
#include "browser/RendererMemory.h"

#include <QFile>
#include <QList>
#include <QString>
#include <map>
#include <unistd.h>

namespace melvaro::bench {

struct TreeSample {
    qint64 pssKiB = 0;
    // Pages no other process maps: unlike PSS, not lowered when some other
    // program on the machine maps the same libraries for a while.
    qint64 privateKiB = 0;
    double cpuSeconds = 0;
};

struct ProcessMemory {
    qint64 pssKiB = 0;
    qint64 privateKiB = 0;
};

inline ProcessMemory processMemory(qint64 pid) {
    ProcessMemory m;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return m;
    }
    const auto kiB = [](const QByteArray& line) {
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
    };
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:")) {
            m.pssKiB = kiB(line);
        } else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:")) {
            m.privateKiB += kiB(line);
        }
    }
    return m;
}

// User and system time of one process, in clock ticks; -1 when gone.
inline qint64 processCpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // "pid (comm) state ppid ...": comm may hold spaces, so start after ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    return fields[11].toLongLong() + fields[12].toLongLong(); // utime, stime
}

// Samples a process tree over time. A process that ended keeps counting
// with the CPU time it had used when last seen, so the total never drops
// when a renderer goes away.
class TreeMeter {
public:
    explicit TreeMeter(qint64 root) : root_(root) {}

    TreeSample sample() {
        TreeSample s;
        QList<qint64> pids = browser::DescendantProcesses(root_);
        pids.prepend(root_);
        for (qint64 pid : pids) {
            const ProcessMemory m = processMemory(pid);
            s.pssKiB += m.pssKiB;
            s.privateKiB += m.privateKiB;
            if (const qint64 ticks = processCpuTicks(pid); ticks >= 0) {
                lastTicks_[pid] = ticks;
            }
        }
        qint64 ticks = 0;
        for (const auto& [pid, t] : lastTicks_) {
            ticks += t;
            if (names_.count(pid) == 0) {
                names_[pid] = processName(pid);
            }
        }
        s.cpuSeconds = double(ticks) / double(sysconf(_SC_CLK_TCK));
        return s;
    }

    // CPU seconds per process so far, for telling where the time went.
    std::map<qint64, std::pair<QByteArray, double>> perProcess() const {
        std::map<qint64, std::pair<QByteArray, double>> all;
        for (const auto& [pid, t] : lastTicks_) {
            const auto name = names_.find(pid);
            all[pid] = {name != names_.end() ? name->second : QByteArray(),
                        double(t) / double(sysconf(_SC_CLK_TCK))};
        }
        return all;
    }

private:
    static QByteArray processName(qint64 pid) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        QByteArray name = args.value(0).mid(args.value(0).lastIndexOf('/') + 1);
        for (const QByteArray& a : args) {
            if (a.startsWith("--type=")) {
                name += ' ' + a.mid(7);
            }
        }
        return name;
    }

    qint64 root_;
    std::map<qint64, QByteArray> names_;
    std::map<qint64, qint64> lastTicks_;
};

} // namespace melvaro::bench
