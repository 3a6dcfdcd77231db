#include "pageguard/PageGuard.h"

#include "browser/BrowserEngine.h"
#include "pageguard/PageHangWatch.h"
#include "pageguard/PageLifecycle.h"
#include "pageguard/RendererMemory.h"
#include "shared/ProcessFacts.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <unistd.h>

namespace melvaro::pageguard {

using browser::BrowserEngine;
using browser::BrowserPage;

namespace {

// Often enough that a page filling memory fast is caught within a few
// hundred megabytes; reading a few /proc files costs well under a millisecond.
constexpr int kMemoryCheckMs = 500;
// Each page is asked for a sign of life this often.
constexpr int kHangCheckMs = 1000;

// How many checks after a page was stopped for what it made us hold the
// freed memory is handed back: the engine lets go of it within a second or two.
constexpr int kTrimChecks = 8;

// The profile's storage is walked at every fourth check (a few thousand
// files are a few milliseconds), and at the next one whenever the disk's
// free space fell by this much meanwhile.
constexpr int kDiskCheckEvery = 4;
constexpr qint64 kDiskWalkAfterBytes = qint64(8) << 20;

} // namespace

PageGuard::PageGuard(BrowserEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {
    memoryWatch_.setInterval(kMemoryCheckMs);
    connect(&memoryWatch_, &QTimer::timeout, this, &PageGuard::checkRendererMemory);
    hangWatch_.setInterval(kHangCheckMs);
    connect(&hangWatch_, &QTimer::timeout, this, &PageGuard::checkHungPages);
    for (BrowserPage* page : engine.pages()) {
        guard(page);
    }
    connect(&engine, &BrowserEngine::pageCreated, this, &PageGuard::guard);
    engine.setRendererStopper([this](BrowserPage* page, BrowserPage::StopReason reason) {
        return stopRenderer(page, reason);
    });
}

PageGuard::~PageGuard() {
    engine_.setRendererStopper({});
}

void PageGuard::guard(BrowserPage* page) {
    auto* rest = new PageLifecycle(page, restDelays_);
    auto* hang = new PageHangWatch(page);
    // Both ask the page things by scripts: the page deletes them first.
    page->adoptHelper(rest);
    page->adoptHelper(hang);
    connect(page, &BrowserPage::woken, rest, &PageLifecycle::touch);
    rest->setHoldsPlayer(page->holdsPlayer());
    connect(page, &BrowserPage::holdsPlayerChanged, rest, &PageLifecycle::setHoldsPlayer);
    connect(page, &BrowserPage::timeGiven, hang, &PageHangWatch::giveTime);
    connect(hang, &PageHangWatch::verdictChanged, page, [page](HangVerdict verdict) {
        page->setUnresponsive(verdict != HangVerdict::Answering);
    });
    pages_.push_back({page, rest, hang});
    memoryWatch_.start();
    hangWatch_.start();
}

bool PageGuard::prune() {
    std::erase_if(pages_, [](const Guarded& g) { return g.page.isNull(); });
    return !pages_.empty();
}

void PageGuard::setPageRestDelays(PageRestDelays delays) {
    restDelays_ = delays;
    for (const Guarded& g : pages_) {
        if (g.rest != nullptr) {
            g.rest->setDelays(delays);
        }
    }
}

// The renderer behind each page is measured; every page it shows says why
// it stopped. (The engine keeps a page's frames in its page's renderer.)
void PageGuard::checkRendererMemory() {
    if (!prune()) {
        memoryWatch_.stop();
        return;
    }
    std::map<qint64, std::vector<BrowserPage*>> pagesOf;
    for (const Guarded& g : pages_) {
        if (const qint64 pid = g.page->renderProcessPid(); pid > 0) {
            pagesOf[pid].push_back(g.page.data());
        }
    }
    std::vector<qint64> running;
    for (const auto& [pid, pages] : pagesOf) {
        const std::optional<qint64> used = facts::ProcessMemoryBytes(pid);
        if (used && *used > memoryBudget_) {
            stopProcess(pid, BrowserPage::StopReason::OverMemoryBudget);
        } else {
            running.push_back(pid);
        }
    }
    checkPageStore(running);
}

// Our own process and the profile's storage are measured, their growth
// charged to the renderers that ran meanwhile; a renderer over its share is
// stopped like one over the memory budget, and what it made goes with it.
void PageGuard::checkPageStore(const std::vector<qint64>& renderers) {
    const std::optional<qint64> memory = facts::ProcessMemoryBytes(qint64(::getpid()));
    if (!memory) {
        return;
    }
    StoreSample sample;
    sample.at = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    sample.memory = *memory;
    // Walked now and then, and at once when the disk is filling.
    const QString storage = engine_.profileStoragePath();
    const std::optional<qint64> free = facts::FreeDiskBytes(storage);
    if (++storeChecks_ % kDiskCheckEvery == 0 ||
        (free && freeAtWalk_ && *freeAtWalk_ - *free > kDiskWalkAfterBytes)) {
        sample.disk = facts::FolderDiskBytes(storage);
        freeAtWalk_ = free;
    }
    for (const qint64 pid : renderers) {
        if (const auto cpu = facts::ProcessCpuTime(pid)) {
            sample.cpu[pid] = *cpu;
        }
    }
    for (const qint64 pid : storeLedger_.record(sample)) {
        storeLedger_.forget(pid);
        if (stopProcess(pid, BrowserPage::StopReason::OverMemoryBudget)) {
            trimChecks_ = kTrimChecks;
        }
    }
    // The engine lets the stopped page's blobs go once it has seen the
    // renderer end; the allocator keeps freed memory between blocks still
    // in use unless asked to hand it back.
    if (trimChecks_ > 0) {
        --trimChecks_;
        ReturnFreedMemory();
    }
}

// A page stuck in a script that never ends is offered for ending while
// shown; hidden and silent, it would burn a core for nobody, so it stops.
void PageGuard::checkHungPages() {
    if (!prune()) {
        hangWatch_.stop();
        return;
    }
    const bool dialogWaiting = std::any_of(pages_.begin(), pages_.end(), [](const Guarded& g) {
        return g.page->isWaitingForDialog();
    });
    // A verdict reaches the page's view at once, which may end the page's
    // renderer or make views of its own meanwhile.
    const std::vector<Guarded> reviewed = pages_;
    std::vector<QPointer<BrowserPage>> stop;
    for (const Guarded& g : reviewed) {
        if (g.page == nullptr || g.hang == nullptr) {
            continue;
        }
        g.hang->review(dialogWaiting, hangDelays_);
        if (g.hang->verdict() == HangVerdict::Stop) {
            stop.push_back(g.page);
        }
    }
    for (const QPointer<BrowserPage>& page : stop) {
        if (page != nullptr) {
            stopRenderer(page, BrowserPage::StopReason::Unresponsive);
        }
    }
}

bool PageGuard::stopRenderer(BrowserPage* page, BrowserPage::StopReason reason) {
    const qint64 pid = page->renderProcessPid();
    if (page->stopReason() != BrowserPage::StopReason::None) {
        return true; // on its way out already
    }
    // The other pages of that renderer hung with it.
    const auto others =
        reason == BrowserPage::StopReason::Restart ? BrowserPage::StopReason::Unresponsive : reason;
    if (pid <= 0 || !stopProcess(pid, others)) {
        return false;
    }
    page->setStopReason(reason);
    return true;
}

// Every page the renderer shows is told why it ended.
bool PageGuard::stopProcess(qint64 pid, BrowserPage::StopReason reason) {
    if (!IsOwnWebEngineProcess(pid)) {
        return false;
    }
    for (const Guarded& g : pages_) {
        if (g.page != nullptr && g.page->renderProcessPid() == pid) {
            g.page->setStopReason(reason);
        }
    }
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

} // namespace melvaro::pageguard
