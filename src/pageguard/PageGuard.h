#pragma once

#include "browser/BrowserPage.h"
#include "pageguard/PageHang.h"
#include "pageguard/PageRest.h"
#include "pageguard/PageStore.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <vector>

namespace melvaro::browser {
class BrowserEngine;
}

namespace melvaro::pageguard {

class PageHangWatch;
class PageLifecycle;

// What a page may cost: the guard takes every page of the engine as it
// comes and keeps a rest keeper and a hang watch on it; it measures the
// renderers and what the pages make the program hold, and ends a renderer
// that holds more than its budget, a page hung while nobody sees or hears
// it, and a hung page the user chose to end. It takes the pages there are
// when it is made and those to come; it must not outlive the engine.
class PageGuard : public QObject {
    Q_OBJECT
public:
    explicit PageGuard(browser::BrowserEngine& engine, QObject* parent = nullptr);
    ~PageGuard() override;

    // A renderer holding more memory than this (resident and swapped out)
    // is stopped, so one page cannot push the desktop into swapping. Music
    // players stay far below the default.
    static constexpr qint64 kDefaultRendererMemoryBudget = qint64(1536) << 20;
    void setRendererMemoryBudget(qint64 bytes) { memoryBudget_ = bytes; }
    qint64 rendererMemoryBudget() const { return memoryBudget_; }
    // What a page may make the program itself hold (its blobs in our
    // memory, its storage on disk) before its renderer is stopped the same
    // way; see StoreLedger for how the growth is charged.
    void setPageStoreBudget(PageStoreBudget budget) { storeLedger_.setBudget(budget); }
    PageStoreBudget pageStoreBudget() const { return storeLedger_.budget(); }
    // How soon pages nobody sees or hears are frozen and discarded; applies
    // to the pages there are and those to come.
    void setPageRestDelays(PageRestDelays delays);
    PageRestDelays pageRestDelays() const { return restDelays_; }
    // How soon a page that stopped answering is offered for ending (shown)
    // or stopped (hidden and silent).
    void setHangDelays(HangDelays delays) { hangDelays_ = delays; }
    HangDelays hangDelays() const { return hangDelays_; }

    // Ends the renderer behind page, and so every page it shows, each told
    // why once it has ended; false when the page has no renderer of ours.
    // The engine's stopRenderer() comes here.
    bool stopRenderer(browser::BrowserPage* page, browser::BrowserPage::StopReason reason);

private:
    // A page and the guard's helpers on it, which the page owns.
    struct Guarded {
        QPointer<browser::BrowserPage> page;
        QPointer<PageLifecycle> rest;
        QPointer<PageHangWatch> hang;
    };

    void guard(browser::BrowserPage* page);
    // Drops the pages gone; false when none is left.
    bool prune();
    void checkRendererMemory();
    void checkPageStore(const std::vector<qint64>& renderers);
    void checkHungPages();
    bool stopProcess(qint64 pid, browser::BrowserPage::StopReason reason);

    browser::BrowserEngine& engine_;
    std::vector<Guarded> pages_;
    QTimer memoryWatch_;
    QTimer hangWatch_;
    qint64 memoryBudget_ = kDefaultRendererMemoryBudget;
    StoreLedger storeLedger_;
    int trimChecks_ = 0; // freed memory is handed back at this many checks still
    int storeChecks_ = 0;
    std::optional<qint64> freeAtWalk_; // the disk's free space at the last walk
    PageRestDelays restDelays_;
    HangDelays hangDelays_;
};

} // namespace melvaro::pageguard
