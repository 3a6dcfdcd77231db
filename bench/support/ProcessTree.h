#pragma once

// What a program costs, counted over its whole process tree (the web
// engine's renderers and helpers included): proportional set size and the
// CPU time used so far.
#include "shared/ProcessFacts.h"

#include <QByteArray>
#include <QList>
#include <map>

namespace melvaro::bench {

struct TreeSample {
    qint64 pssKiB = 0;
    // Pages no other process maps: unlike PSS, not lowered when some other
    // program on the machine maps the same libraries for a while.
    qint64 privateKiB = 0;
    double cpuSeconds = 0;
};

// Samples a process tree over time. A process that ended keeps counting
// with the CPU time it had used when last seen, so the total never drops
// when a renderer goes away.
class TreeMeter {
public:
    explicit TreeMeter(qint64 root) : root_(root) {}

    TreeSample sample() {
        TreeSample s;
        QList<qint64> pids = facts::DescendantProcesses(root_);
        pids.prepend(root_);
        for (qint64 pid : pids) {
            const facts::MappedMemory m = facts::ProcessMappedMemory(pid);
            s.pssKiB += m.pssKiB;
            s.privateKiB += m.privateKiB;
            if (const auto stat = facts::ReadProcessStat(pid); stat && stat->cpuTicks) {
                lastTicks_[pid] = *stat->cpuTicks;
            }
        }
        qint64 ticks = 0;
        for (const auto& [pid, t] : lastTicks_) {
            ticks += t;
            if (names_.count(pid) == 0) {
                names_[pid] = processName(pid);
            }
        }
        s.cpuSeconds = double(ticks) / double(facts::ClockTicksPerSecond());
        return s;
    }

    // CPU seconds per process so far, for telling where the time went.
    std::map<qint64, std::pair<QByteArray, double>> perProcess() const {
        std::map<qint64, std::pair<QByteArray, double>> all;
        for (const auto& [pid, t] : lastTicks_) {
            const auto name = names_.find(pid);
            all[pid] = {name != names_.end() ? name->second : QByteArray(),
                        double(t) / double(facts::ClockTicksPerSecond())};
        }
        return all;
    }

private:
    static QByteArray processName(qint64 pid) {
        const QList<QByteArray> args = facts::ProcessCommandLine(pid).split('\0');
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
