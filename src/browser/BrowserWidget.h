#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <functional>

class QAction;
class QProgressBar;
class QWebEngineFullScreenRequest;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace melvaro::browser {

class BrowserEngine;
class BrowserPage;
class HungPage;
class StoppedPage;

// A browser control. The engine view behind it is made on demand (after the
// window's first frame), so the window paints before the web engine starts;
// an address set before then is loaded as soon as the view exists.
//
// What a user expects of a browser page: a thin progress bar while loading,
// F5, Alt+Left/Right, Ctrl+plus/minus/0, and Esc to leave a full-screen video.
// A hidden control keeps its page running (audio goes on playing).
//
// A page cannot take over the window: a popup the user clicked for opens in
// a window of its own, the page's dialogs wait over this control only, and
// a page whose renderer ended says so and offers to reload.
class BrowserWidget : public QWidget {
    Q_OBJECT
public:
    BrowserWidget(BrowserEngine* engine, QWidget* parent);
    ~BrowserWidget() override;

    // Navigates, also to the address already shown.
    void navigate(const QUrl& url);
    QUrl address() const;
    // Creates the engine view if it does not exist yet.
    void materialize();
    QWebEngineView* view() const { return view_; }

    // When a load of primary fails (the site cannot be reached), offline is
    // shown in its place; address() then still reports primary.
    void setOfflineFallback(const QUrl& primary, const QUrl& offline);
    // While the offline page stands in, loads primary again (the site may
    // answer now); the offline page comes back when it still fails. F5 and
    // the page menu's reload do the same.
    void retryOnline();

    bool isFullScreenShown() const { return fullScreen_; }
    QProgressBar* progressBar() const { return progress_; }
    // Shown while the page's renderer has ended; null otherwise.
    StoppedPage* stoppedPage() const;
    // Shown while the page does not answer; null otherwise.
    HungPage* hungPage() const;

signals:
    void viewCreated(QWebEngineView* view);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addShortcut(const QList<QKeySequence>& keys, std::function<void()> action);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onFullScreenRequested(QWebEngineFullScreenRequest request);
    void placeProgressBar();
    BrowserPage* page() const;
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);
    void onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void reloadStoppedPage();
    void reload();
    bool showsOfflineCopy() const;
    void onUnresponsiveChanged(bool unresponsive);
    bool isHung() const;
    // Ends the page's hung renderer and loads url in a new one: the old
    // renderer would never take the navigation.
    bool restartWith(const QUrl& url);
    QWidget* popupOwner();

    BrowserEngine* engine_;
    QPointer<QWebEngineView> view_;
    QProgressBar* progress_;
    QPointer<StoppedPage> stopped_;
    QPointer<HungPage> hung_;
    // Asked for by the user and not loaded yet: when the page turns out to
    // hang meanwhile, it is loaded in a new renderer.
    QUrl navigating_;
    QUrl restartUrl_; // loaded once the hung renderer has ended
    QAction* leaveFullScreen_;
    QUrl pending_;
    bool hasPending_ = false;
    QUrl fallbackFor_;
    QUrl fallback_;
    bool fullScreen_ = false;
};

} // namespace melvaro::browser
