#include "browser/BrowserEngine.h"

#include "browser/BrowserPage.h"
#include "browser/ContentFilter.h"
#include "browser/PageFilter.h"
#include "browser/PageLifecycle.h"
#include "browser/ProcessSetup.h"
#include "browser/RendererMemory.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <csignal>
#include <map>
#include <unistd.h>

namespace melvaro::browser {

namespace {

QString defaultStorageDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/browser");
}

const QString kHelpDir = QStringLiteral("/melvaro/help/");
// Often enough that a page filling memory fast is caught within a few
// hundred megabytes; reading a few /proc files costs well under a millisecond.
constexpr int kMemoryCheckMs = 500;

} // namespace

BrowserEngine::BrowserEngine(const QString& storageDir, QObject* parent)
    : QObject(parent), storageDir_(storageDir.isEmpty() ? defaultStorageDir() : storageDir),
      memoryWatch_(new QTimer(this)) {
    memoryWatch_->setInterval(kMemoryCheckMs);
    connect(memoryWatch_, &QTimer::timeout, this, &BrowserEngine::checkRendererMemory);
    QDir().mkpath(storageDir_);
    // Cookies and site data of the user's music services: private to the user.
    QFile::setPermissions(storageDir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The lists compile while the window comes up; until then requests pass.
    contentFilter_ = new ContentFilter(storageDir_, this);
    contentFilter_->load(FilterLists::installed());
}

BrowserEngine::~BrowserEngine() {
    // Pages left waiting for a dialog go before the profile they use.
    for (QPointer<BrowserPage>& page : pages_) {
        if (page != nullptr && page->parent() == this) {
            delete page.data();
        }
    }
    delete profile_;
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
    profile_ = new QWebEngineProfile(QStringLiteral("melvaro"), this);
    profile_->setPersistentStoragePath(storageDir_ + QStringLiteral("/storage"));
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
    for (const auto& [pid, pages] : pagesOf) {
        const std::optional<qint64> used = ProcessMemoryBytes(pid);
        if (!used || *used <= memoryBudget_ || !IsOwnWebEngineProcess(pid)) {
            continue;
        }
        for (BrowserPage* page : pages) {
            page->setStoppedForMemory(true);
        }
        ::kill(pid_t(pid), SIGKILL);
    }
}

QUrl BrowserEngine::offlineHelpUrl() {
    return QUrl(QStringLiteral("qrc:") + kHelpDir + QStringLiteral("index.html"));
}

bool BrowserEngine::isAllowedTopLevel(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("qrc") && url.host().isEmpty() &&
           url.path().startsWith(kHelpDir) && !url.path().contains(QLatin1String(".."));
}

} // namespace melvaro::browser
