#include "pageguard/PageStore.h"

#include "shared/ProcessFacts.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace melvaro::pageguard {

QList<qint64> StoreLedger::record(const StoreSample& sample) {
    if (lastAt_ && sample.at <= *lastAt_) {
        return {}; // no time passed: nothing to charge
    }
    if (lastAt_) {
        const double fade =
            std::pow(0.5, double((sample.at - *lastAt_).count()) /
                              double(std::max<qint64>(1, budget_.halfLife.count())));
        for (auto it = charges_.begin(); it != charges_.end();) {
            if (!sample.cpu.contains(it->first)) {
                it = charges_.erase(it);
                continue;
            }
            it->second.memory *= fade;
            it->second.disk *= fade;
            ++it;
        }
    }
    lastAt_ = sample.at;
    chargeSince(&Charge::memory, memoryLook_, sample.at, sample.memory, sample.cpu);
    if (sample.disk) {
        chargeSince(&Charge::disk, diskLook_, sample.at, *sample.disk, sample.cpu);
    }
    QList<qint64> over;
    for (const auto& [pid, charge] : charges_) {
        if (charge.memory > double(budget_.memory) || charge.disk > double(budget_.disk)) {
            over << pid;
        }
    }
    return over;
}

void StoreLedger::chargeSince(double Charge::*kind, std::optional<Look>& look,
                              std::chrono::milliseconds at, qint64 value,
                              const std::map<qint64, std::chrono::milliseconds>& cpu) {
    if (look) {
        const std::chrono::milliseconds elapsed = at - look->at;
        // A renderer seen for the first time has no earlier CPU time to compare.
        std::map<qint64, double> busy;
        for (const auto& [pid, now] : cpu) {
            const auto before = look->cpu.find(pid);
            if (before == look->cpu.end() || now < before->second) {
                continue;
            }
            const double used = double((now - before->second).count());
            if (used > 0 && used >= budget_.busyShare * double(elapsed.count())) {
                busy[pid] = used;
            }
        }
        share(kind, value - look->value, elapsed, busy);
    }
    look = Look{at, value, cpu};
}

void StoreLedger::share(double Charge::*kind, qint64 growth, std::chrono::milliseconds elapsed,
                        const std::map<qint64, double>& busy) {
    if (growth < 0) {
        // What went was someone's: every charge shrinks by the same part.
        double total = 0;
        for (const auto& [pid, charge] : charges_) {
            total += charge.*kind;
        }
        if (total <= 0) {
            return;
        }
        const double keep = std::max(0.0, 1.0 - double(-growth) / total);
        for (auto& [pid, charge] : charges_) {
            charge.*kind *= keep;
        }
        return;
    }
    const double floor = double(budget_.floorBytesPerSecond) * double(elapsed.count()) / 1000.0;
    if (busy.empty() || double(growth) < floor) {
        return;
    }
    double total = 0;
    for (const auto& [pid, used] : busy) {
        total += used;
    }
    for (const auto& [pid, used] : busy) {
        charges_[pid].*kind += double(growth) * used / total;
    }
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace melvaro::pageguard
