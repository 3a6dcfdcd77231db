#pragma once

#include <QWebEnginePage>

namespace melvaro::browser {

// A page of the program's browser views: enforces the navigation rules,
// denies permission requests and loads popups in place.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

} // namespace melvaro::browser
