#include "browser/BrowserPage.h"

#include "browser/BrowserEngine.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace melvaro::browser {

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    // Camera, microphone, location, notifications, screen capture: none of
    // the players needs them, and the program has no place to ask the user.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    // There is one browser per page of the window: a popup replaces the page
    // that opened it, under the same navigation rules.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                // load() would run a javascript: address in this page.
                if (BrowserEngine::isAllowedTopLevel(request.requestedUrl())) {
                    load(request.requestedUrl());
                }
            });
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isMainFrame && !BrowserEngine::isAllowedTopLevel(url)) {
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

} // namespace melvaro::browser
