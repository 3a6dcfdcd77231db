#pragma once

#include "browser/BrowserPage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>
#include <vector>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace melvaro::browser {

class ContentFilter;
// The embedded browser: one persistent profile shared by every browser view
// of the program, so cookies and logins survive a restart. Its settings are
// the defaults a user can trust with third-party pages: web content reads no
// local files, unknown schemes are never handed to the desktop, permission
// requests are denied, and scripts open no window without a click. What a
// page may cost (memory, time at rest, a hung script) is the page guard's,
// which takes the engine's pages as they come.
class BrowserEngine : public QObject {
    Q_OBJECT
public:
    // storageDir empty: DefaultStorageDir().
    explicit BrowserEngine(const QString& storageDir = {}, QObject* parent = nullptr);
    // The profile's folder in the user's data directory (XDG); one running
    // program per profile keeps its instance socket there too.
    static QString DefaultStorageDir();
    // The Accept-Language every page request carries: the program is Chinese.
    static QString AcceptLanguage() { return QStringLiteral("zh-CN,zh;q=0.9"); }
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

    // Ends the renderer behind page, and so every page it shows, each told
    // why once it has ended; false when the page has no renderer of ours or
    // nobody stops renderers (see setRendererStopper).
    bool stopRenderer(BrowserPage* page, BrowserPage::StopReason reason);
    // Who ends renderers for stopRenderer(): the page guard, which knows
    // the engine's processes and what each page may cost.
    using RendererStopper = std::function<bool(BrowserPage*, BrowserPage::StopReason)>;
    void setRendererStopper(RendererStopper stopper) { rendererStopper_ = std::move(stopper); }

    // The pages of the views there are, and those kept until released.
    QList<BrowserPage*> pages() const;
    // The profile's storage folder: cookies, site data and blobs.
    QString profileStoragePath() const;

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

signals:
    // A page was made for a new view, before it loads anything.
    void pageCreated(BrowserPage* page);

private:
    void createProfile();

    QString storageDir_;
    ContentFilter* contentFilter_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    std::vector<QPointer<BrowserPage>> pages_;
    RendererStopper rendererStopper_;
};

} // namespace melvaro::browser
