#include "browser/BrowserEngine.h"

#include "browser/BrowserPage.h"
#include "browser/ContentFilter.h"
#include "browser/PageFilter.h"
#include "browser/ProcessSetup.h"
#include "browser/ProfileStorage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace melvaro::browser {

namespace {

const QString kHelpDir = QStringLiteral("/melvaro/help/");

QString storagePathOf(const QString& storageDir) {
    return storageDir + QStringLiteral("/storage");
}

} // namespace

QString BrowserEngine::DefaultStorageDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/browser");
}

BrowserEngine::BrowserEngine(const QString& storageDir, QObject* parent)
    : QObject(parent), storageDir_(storageDir.isEmpty() ? DefaultStorageDir() : storageDir) {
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

QString BrowserEngine::profileStoragePath() const {
    return storagePathOf(storageDir_);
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
    // Sites choose their language from it, as they do for a Chinese browser;
    // the engine otherwise sends none.
    profile_->setHttpAcceptLanguage(AcceptLanguage());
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
    std::erase_if(pages_, [](const QPointer<BrowserPage>& p) { return p.isNull(); });
    pages_.emplace_back(page);
    emit pageCreated(page);
    new PageFilter(view, contentFilter_); // owned by the view
    return view;
}

QList<BrowserPage*> BrowserEngine::pages() const {
    QList<BrowserPage*> live;
    for (const QPointer<BrowserPage>& page : pages_) {
        if (page != nullptr) {
            live << page.data();
        }
    }
    return live;
}

bool BrowserEngine::stopRenderer(BrowserPage* page, BrowserPage::StopReason reason) {
    return rendererStopper_ && rendererStopper_(page, reason);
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
