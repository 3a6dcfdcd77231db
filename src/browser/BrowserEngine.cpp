#include "browser/BrowserEngine.h"

#include "browser/BrowserPage.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace melvaro::browser {

namespace {

QString defaultStorageDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/browser");
}

const QString kHelpDir = QStringLiteral("/melvaro/help/");

} // namespace

BrowserEngine::BrowserEngine(const QString& storageDir, QObject* parent)
    : QObject(parent), storageDir_(storageDir.isEmpty() ? defaultStorageDir() : storageDir) {
    QDir().mkpath(storageDir_);
    // Cookies and site data of the user's music services: private to the user.
    QFile::setPermissions(storageDir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

BrowserEngine::~BrowserEngine() = default;

QWebEngineProfile* BrowserEngine::profile() {
    if (profile_ == nullptr) {
        createProfile();
    }
    return profile_;
}

// Made on first use: creating the profile starts the web engine, which the
// window's first frame should not wait for.
void BrowserEngine::createProfile() {
    // The views composite the pages in software: the music players need no
    // GPU, and it spares a GL context's memory per view. This must happen
    // before the first view exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    profile_ = new QWebEngineProfile(QStringLiteral("melvaro"), this);
    profile_->setPersistentStoragePath(storageDir_ + QStringLiteral("/storage"));
    profile_->setCachePath(storageDir_ + QStringLiteral("/cache"));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);

    QWebEngineSettings* s = profile_->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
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
    view->setPage(new BrowserPage(profile(), view));
    return view;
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
