#include "browser/BrowserEngine.h"

#include "browser/BrowserPage.h"
#include "browser/ContentFilter.h"
#include "browser/PageFilter.h"
#include "browser/PageHangWatch.h"
#include "browser/PageLifecycle.h"
#include "browser/PageStore.h"
#include "browser/ProcessSetup.h"
#include "browser/RendererMemory.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <unistd.h>

namespace melvaro::browser {

namespace {

const QString kHelpDir = QStringLiteral("/melvaro/help/");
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

QString storagePathOf(const QString& storageDir) {
    return storageDir + QStringLiteral("/storage");
}

} // namespace

QString BrowserEngine::DefaultStorageDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/browser");
}

BrowserEngine::BrowserEngine(const QString& storageDir, QObject* parent)
    : QObject(parent), storageDir_(storageDir.isEmpty() ? DefaultStorageDir() : storageDir),
      memoryWatch_(new QTimer(this)), hangWatch_(new QTimer(this)) {
    memoryWatch_->setInterval(kMemoryCheckMs);
    connect(memoryWatch_, &QTimer::timeout, this, &BrowserEngine::checkRendererMemory);
    hangWatch_->setInterval(kHangCheckMs);
    connect(hangWatch_, &QTimer::timeout, this, &BrowserEngine::checkHungPages);
    QDir().mkpath(storageDir_);
    // Cookies and site data of the user's music services: private to the user.
    QFile::setPermissions(storageDir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The lists compile while the window comes up; until then requests pass.
    contentFilter_ = new ContentFilter(storageDir_, this);
    contentFilter_->load(FilterLists::installed());
}

BrowserEngine::~BrowserEngine() {
    releaseProfile();
}

void BrowserEngine::releaseProfile() {
    // Pages left waiting for a dialog go before the profile they use.
    for (QPointer<BrowserPage>& page : pages_) {
        if (page != nullptr && page->parent() == this) {
            delete page.data();
        }
    }
    delete profile_;
    profile_ = nullptr;
}

QString BrowserEngine::cookieFile() const {
    return storagePathOf(storageDir_) + QStringLiteral("/Cookies");
}

QWebEngineProfile* BrowserEngine::profile() {
    if (profile_ == nullptr) {
        createProfile();
    }
    return profile_;
}

// Made on first use: creating the profile starts the web engine, which the
// window's first frame should not wait for.
void BrowserEngine::createProfile() {
    // The process setup is done with by now (the views composite in
    // software, see PrepareWebEngineProcess).
    RestoreEnvironmentForChildren();
    // Before the engine looks for its blob folder: a page's blobs then stay
    // in memory, where the page store budget sees them, and never fill the
    // disk (the engine writes up to a tenth of it there otherwise).
    KeepBlobsOffDisk(storagePathOf(storageDir_) + QStringLiteral("/blob_storage"));
    profile_ = new QWebEngineProfile(QStringLiteral("melvaro"), this);
    profile_->setPersistentStoragePath(storagePathOf(storageDir_));
    profile_->setCachePath(storageDir_ + QStringLiteral("/cache"));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // On the profile, so popups are filtered too.
    profile_->setUrlRequestInterceptor(contentFilter_);

    QWebEngineSettings* s = profile_->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // Windows open only on a click or key press in the page, never by a
    // script on its own (a third-party frame taking over the window).
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // The user pressed a service button to hear it: its player may start.
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Nothing the music players need; each costs memory or attack surface.
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
}

QWebEngineView* BrowserEngine::createView(QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    auto* page = new BrowserPage(profile(), view);
    view->setPage(page);
    new PageLifecycle(page, restDelays_); // owned by the page
    new PageFilter(view, contentFilter_); // owned by the view
    std::erase_if(pages_, [](const QPointer<BrowserPage>& p) { return p.isNull(); });
    pages_.emplace_back(page);
    memoryWatch_->start();
    hangWatch_->start();
    return view;
}

void BrowserEngine::setPageRestDelays(PageRestDelays delays) {
    restDelays_ = delays;
    for (const QPointer<BrowserPage>& page : pages_) {
        if (page == nullptr) {
            continue;
        }
        if (auto* lifecycle =
                page->findChild<PageLifecycle*>(QString(), Qt::FindDirectChildrenOnly)) {
            lifecycle->setDelays(delays);
        }
    }
}

void BrowserEngine::keepUntilReleased(BrowserPage* page) {
    page->setParent(this);
    page->releaseAfterDialog();
}

void BrowserEngine::quietenHiddenPages(const BrowserPage* except) {
    for (const QPointer<BrowserPage>& page : pages_) {
        if (page != nullptr && page != except) {
            page->quietenIfHidden();
        }
    }
}

// The renderer behind each page is measured; every page it shows says why
// it stopped. (The engine keeps a page's frames in its page's renderer.)
void BrowserEngine::checkRendererMemory() {
    std::erase_if(pages_, [](const QPointer<BrowserPage>& p) { return p.isNull(); });
    if (pages_.empty()) {
        memoryWatch_->stop();
        return;
    }
    std::map<qint64, std::vector<BrowserPage*>> pagesOf;
    for (const QPointer<BrowserPage>& page : pages_) {
        if (const qint64 pid = page->renderProcessPid(); pid > 0) {
            pagesOf[pid].push_back(page.data());
        }
    }
    std::vector<qint64> running;
    for (const auto& [pid, pages] : pagesOf) {
        const std::optional<qint64> used = ProcessMemoryBytes(pid);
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
void BrowserEngine::checkPageStore(const std::vector<qint64>& renderers) {
    const std::optional<qint64> memory = ProcessMemoryBytes(qint64(::getpid()));
    if (!memory) {
        return;
    }
    StoreSample sample;
    sample.at = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    sample.memory = *memory;
    // Walked now and then, and at once when the disk is filling.
    const QString storage = storagePathOf(storageDir_);
    const std::optional<qint64> free = FreeDiskBytes(storage);
    if (++storeChecks_ % kDiskCheckEvery == 0 ||
        (free && freeAtWalk_ && *freeAtWalk_ - *free > kDiskWalkAfterBytes)) {
        sample.disk = FolderDiskBytes(storage);
        freeAtWalk_ = free;
    }
    for (const qint64 pid : renderers) {
        if (const auto cpu = ProcessCpuTime(pid)) {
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
void BrowserEngine::checkHungPages() {
    std::erase_if(pages_, [](const QPointer<BrowserPage>& p) { return p.isNull(); });
    if (pages_.empty()) {
        hangWatch_->stop();
        return;
    }
    const bool dialogWaiting =
        std::any_of(pages_.begin(), pages_.end(),
                    [](const QPointer<BrowserPage>& p) { return p->isWaitingForDialog(); });
    std::vector<QPointer<BrowserPage>> stop;
    for (const QPointer<BrowserPage>& page : pages_) {
        page->hangWatch()->review(dialogWaiting, hangDelays_);
        if (page->hangWatch()->verdict() == HangVerdict::Stop) {
            stop.push_back(page);
        }
    }
    for (const QPointer<BrowserPage>& page : stop) {
        if (page != nullptr) {
            stopRenderer(page, BrowserPage::StopReason::Unresponsive);
        }
    }
}

bool BrowserEngine::stopRenderer(BrowserPage* page, BrowserPage::StopReason reason) {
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
bool BrowserEngine::stopProcess(qint64 pid, BrowserPage::StopReason reason) {
    if (!IsOwnWebEngineProcess(pid)) {
        return false;
    }
    for (const QPointer<BrowserPage>& page : pages_) {
        if (page != nullptr && page->renderProcessPid() == pid) {
            page->setStopReason(reason);
        }
    }
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

QUrl BrowserEngine::offlineHelpUrl() {
    return QUrl(QStringLiteral("qrc:") + kHelpDir + QStringLiteral("index.html"));
}

bool BrowserEngine::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool BrowserEngine::isAllowedTopLevel(const QUrl& url) {
    if (isWebAddress(url)) {
        return true;
    }
    const QString scheme = url.scheme();
    return scheme == QLatin1String("qrc") && url.host().isEmpty() &&
           url.path().startsWith(kHelpDir) && !url.path().contains(QLatin1String(".."));
}

} // namespace melvaro::browser
