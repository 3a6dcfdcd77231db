#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace melvaro::browser {

// The embedded browser: one persistent profile shared by every browser view
// of the program, so cookies and logins survive a restart. Its settings are
// the defaults a user can trust with third-party pages: web content reads no
// local files, unknown schemes are never handed to the desktop, permission
// requests are denied and popups stay in the view that opened them.
class BrowserEngine : public QObject {
    Q_OBJECT
public:
    // storageDir empty: the user's data directory (XDG).
    explicit BrowserEngine(const QString& storageDir = {}, QObject* parent = nullptr);
    ~BrowserEngine() override;

    QWebEngineProfile* profile();
    QString storageDir() const { return storageDir_; }
    QWebEngineView* createView(QWidget* parent);

    // The help page compiled into the program, shown when the maker's site
    // cannot be reached.
    static QUrl offlineHelpUrl();
    // Whether a top-level navigation to url may go ahead: http and https,
    // and our own offline help page.
    static bool isAllowedTopLevel(const QUrl& url);

private:
    void createProfile();

    QString storageDir_;
    QWebEngineProfile* profile_ = nullptr;
};

} // namespace melvaro::browser
