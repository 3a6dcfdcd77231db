#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <map>
#include <optional>

namespace melvaro::pageguard {

// What pages make the program itself hold: the web engine keeps a page's
// blobs in our process's memory (and, once that is full, in the profile's
// folder), where the renderer budget never sees them, and it tells nobody
// which page they belong to. So the program's growth is charged to the
// renderers that were running scripts while it grew, in proportion to the
// CPU time each used, and a renderer charged more than its budget is stopped.
struct PageStoreBudget {
    // Growth of the program's memory charged to one renderer. A player that
    // builds a song or two as blobs stays far below it.
    qint64 memory = qint64(512) << 20;
    // Growth of the profile's storage on disk charged to one renderer.
    qint64 disk = qint64(1) << 30;
    // Growth slower than this is the program's own (caches, the engine's
    // bookkeeping): charged to nobody.
    qint64 floorBytesPerSecond = qint64(4) << 20;
    // A renderer using less of a core than this while the program grew ran
    // nothing that could have made it grow fast. Making blobs costs the page
    // the copying of their bytes: a flood of 40 MiB/s takes more than this,
    // a player at rest far less. Slower floods end at the engine's own limit
    // (2 GiB of blobs, none on disk).
    double busyShare = 0.03;
    // Old charges fade, so hours of small ordinary growth never add up to a
    // budget; a flood reaches it within seconds.
    std::chrono::milliseconds halfLife = std::chrono::minutes(10);
};

// One look at the program.
struct StoreSample {
    std::chrono::milliseconds at{0}; // a steady clock
    qint64 memory = 0;               // the program's process, resident and swapped out
    // The profile's storage folder, when it was measured this time (a walk
    // through its files costs more than reading our memory).
    std::optional<qint64> disk;
    // The CPU time each page renderer has used so far, by process id.
    std::map<qint64, std::chrono::milliseconds> cpu;
};

class StoreLedger {
public:
    explicit StoreLedger(PageStoreBudget budget = {}) : budget_(budget) {}
    void setBudget(PageStoreBudget budget) { budget_ = budget; }
    PageStoreBudget budget() const { return budget_; }

    // Charges what grew since the last sample and, when the program shrank,
    // takes from every charge alike; a renderer missing from the sample has
    // ended and its charge goes. Returns the renderers over budget.
    QList<qint64> record(const StoreSample& sample);
    // The renderer was stopped: what it made goes with it.
    void forget(qint64 pid) { charges_.erase(pid); }

private:
    // What a renderer is charged with, in bytes.
    struct Charge {
        double memory = 0;
        double disk = 0;
    };
    // The last measure of memory or disk, and the CPU times then.
    struct Look {
        std::chrono::milliseconds at{0};
        qint64 value = 0;
        std::map<qint64, std::chrono::milliseconds> cpu;
    };
    void chargeSince(double Charge::*kind, std::optional<Look>& look, std::chrono::milliseconds at,
                     qint64 value, const std::map<qint64, std::chrono::milliseconds>& cpu);
    void share(double Charge::*kind, qint64 growth, std::chrono::milliseconds elapsed,
               const std::map<qint64, double>& busy);

    PageStoreBudget budget_;
    std::optional<std::chrono::milliseconds> lastAt_;
    std::optional<Look> memoryLook_;
    std::optional<Look> diskLook_;
    std::map<qint64, Charge> charges_;
};

// Hands the memory the allocator keeps free back to the system, so what a
// stopped page made is given back at once. Costs a few milliseconds for a
// large heap.
void ReturnFreedMemory();

} // namespace melvaro::pageguard
