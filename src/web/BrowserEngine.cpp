/*
 * Sets up a web engine profile that keeps its data on disk, and makes views whose pages all use
 * it. The constructor prepares the directory before it points the profile's storage and cache
 * there, so views find both in place.
 */
#include "BrowserEngine.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace melvaro {

namespace {

QString defaultStorageDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/browser");
}

} // namespace

BrowserEngine::BrowserEngine(const QString& storageDir, QObject* parent)
    : QObject(parent), storageDir_(storageDir.isEmpty() ? defaultStorageDir() : storageDir) {
    QDir().mkpath(storageDir_);
    // Cookies and site data of the user's music services: private to the user.
    QFile::setPermissions(storageDir_,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The name matters: a profile made without one is off the record and stores nothing on disk.
    profile_ = new QWebEngineProfile(QStringLiteral("melvaro"), this);
    profile_->setPersistentStoragePath(storageDir_ + QStringLiteral("/storage"));
    profile_->setCachePath(storageDir_ + QStringLiteral("/cache"));
    // Also saves session cookies, which would otherwise be lost when the program ends.
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
}

BrowserEngine::~BrowserEngine() = default;

QWebEngineView* BrowserEngine::createView(QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    // Owned by the view, so the page goes with it; the profile must outlive both.
    auto* page = new QWebEnginePage(profile_, view);
    view->setPage(page);
    return view;
}

} // namespace melvaro
