#pragma once

#include "browser/BrowserPage.h"
#include "browser/PageHang.h"
#include "browser/PageRest.h"
#include "browser/PageStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <vector>

class QWebEngineProfile;
class QTimer;
class QWebEngineView;
class QWidget;

namespace melvaro::browser {

class ContentFilter;
// The embedded browser: one persistent profile shared by every browser view
// of the program, so cookies and logins survive a restart. Its settings are
// the defaults a user can trust with third-party pages: web content reads no
// local files, unknown schemes are never handed to the desktop, permission
// requests are denied, scripts open no window without a click, and no page's
// renderer may hold more memory than a budget.
class BrowserEngine : public QObject {
    Q_OBJECT
public:
    // storageDir empty: DefaultStorageDir().
    explicit BrowserEngine(const QString& storageDir = {}, QObject* parent = nullptr);
    // The profile's folder in the user's data directory (XDG); one running
    // program per profile keeps its instance socket there too.
    static QString DefaultStorageDir();
    ~BrowserEngine() override;

    QWebEngineProfile* profile();
    // Ends the profile, and the pages left waiting for a dialog, once no
    // view uses it; the engine then writes what the profile still holds in
    // memory (cookies set a moment ago) to its storage.
    void releaseProfile();
    // The engine's cookie database in the profile's storage.
    QString cookieFile() const;
    QString storageDir() const { return storageDir_; }
    QWebEngineView* createView(QWidget* parent);
    // Blocks ads, trackers and malware hosts in every page of the profile.
    ContentFilter* contentFilter() const { return contentFilter_; }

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
    bool stopRenderer(BrowserPage* page, BrowserPage::StopReason reason);

    // A page whose view went away while the page still waited for a dialog
    // ends later; until then it belongs to the engine, and goes before the
    // profile at the latest.
    void keepUntilReleased(BrowserPage* page);
    // A dialog waits in a nested event loop, and the web engine does its
    // work for any page only once that wait is over: when the user turns to
    // one page, dialogs waiting unseen on the others must not hold it up.
    void quietenHiddenPages(const BrowserPage* except);

    // The help page compiled into the program, shown when the maker's site
    // cannot be reached.
    static QUrl offlineHelpUrl();
    // Whether a top-level navigation to url may go ahead: http and https,
    // and our own offline help page.
    static bool isAllowedTopLevel(const QUrl& url);
    // http and https: what web content may open or navigate to.
    static bool isWebAddress(const QUrl& url);

private:
    void createProfile();
    void checkRendererMemory();
    void checkPageStore(const std::vector<qint64>& renderers);
    void checkHungPages();
    bool stopProcess(qint64 pid, BrowserPage::StopReason reason);

    QString storageDir_;
    ContentFilter* contentFilter_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    QTimer* memoryWatch_;
    QTimer* hangWatch_;
    HangDelays hangDelays_;
    qint64 memoryBudget_ = kDefaultRendererMemoryBudget;
    StoreLedger storeLedger_;
    int trimChecks_ = 0; // freed memory is handed back at this many checks still
    int storeChecks_ = 0;
    std::optional<qint64> freeAtWalk_; // the disk's free space at the last walk
    PageRestDelays restDelays_;
    std::vector<QPointer<BrowserPage>> pages_;
};

} // namespace melvaro::browser
