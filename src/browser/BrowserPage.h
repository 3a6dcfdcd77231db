#pragma once

#include "browser/DialogStreak.h"
#include "browser/PageConsole.h"
#include "browser/PageDialog.h"

#include <QPointer>
#include <QWebEnginePage>
#include <vector>

class QWebEngineNewWindowRequest;

namespace melvaro::browser {

// A page of the program's browser views: enforces the navigation rules,
// denies permission requests and draws the page's dialogs over its own view.
//
// A page dialog (alert, confirm, prompt) must answer the engine before the
// call returns, so it waits in an event loop of its own; everything else of
// the program keeps running meanwhile, only this page waits.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent);
    ~BrowserPage() override;

    // The widget the page's dialogs are drawn over; without one the page's
    // dialogs are answered as cancelled at once.
    void setDialogHost(QWidget* host) { dialogHost_ = host; }
    PageDialog* openDialog() const { return dialog_; }
    // Closes an open dialog as cancelled (the page ended).
    void cancelDialog();
    // The page is being left: its open dialog is cancelled, and the old
    // document's further dialogs too until the new one is there, so a page
    // asking in a loop cannot hold the user on it.
    void leaveDocument();
    // The user turned to another page: a dialog waiting unseen on this one
    // would hold up the web engine for every page, so it is cancelled, and
    // the page's dialogs are answered at once until it is shown again.
    void quietenIfHidden();
    bool isWaitingForDialog() const { return waitingForDialog_; }
    // The page's view is going away while the page still waits for a
    // dialog: the wait ends now and the page deletes itself after it.
    void releaseAfterDialog();

    // A popup may open only when the user asked for it (a click or key in
    // the page) and only for an address the browser may show.
    static bool mayOpenPopup(const QWebEngineNewWindowRequest& request);

    // Why the program stopped the page's renderer, told once it has ended.
    enum class StopReason {
        None,
        OverMemoryBudget,
        Unresponsive,
        Restart, // a hung page is loaded again in a new renderer
    };
    Q_ENUM(StopReason)
    StopReason stopReason() const { return stopReason_; }
    void setStopReason(StopReason reason) { stopReason_ = reason; }

    // Whether the page has stopped answering (a script that never ends), as
    // its hang watch finds; the page's view then offers to end it or wait.
    bool isUnresponsive() const { return unresponsive_; }
    void setUnresponsive(bool unresponsive);
    // The user chose to wait: the page counts as answering, and its hang
    // watch gives it its time again.
    void giveTime();
    // The program is about to talk to the page (a media key, a new address):
    // a page at rest wakes up, and its quiet spell starts again.
    void wake();

    // The page's media hook (where there is one) tells of a player the page
    // started and has not stopped, paused or playing; the page guard never
    // discards such a page, which would lose its place in the track.
    bool holdsPlayer() const { return holdsPlayer_; }
    void setHoldsPlayer(bool holds);

    // Helpers that run scripts in the page (the page guard's watches). The
    // page owns them and deletes them, in the order given, before the engine
    // destroys the page: the engine answers the scripts still open as it
    // does, and no answer may find a helper working on a page half gone.
    void adoptHelper(QObject* helper);

signals:
    void unresponsiveChanged(bool unresponsive);
    void timeGiven();
    void woken();
    void holdsPlayerChanged(bool holds);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    // The page's file input: the program's own file dialog, cancelled when
    // the page's window or the program ends.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    // A page's console is for whoever debugs the program (MELVARO_DEBUG set):
    // then a few lines a second, each one line on the standard error.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    PageDialogAnswer runDialog(PageDialogRequest request);

    QPointer<QWidget> dialogHost_;
    QPointer<PageDialog> dialog_;
    DialogStreak streak_;
    ConsoleRate consoleRate_;
    bool navigating_ = false; // a new document is on its way
    bool leaving_ = false;    // the user left; the old document may not ask
    bool quiet_ = false;      // no dialogs while hidden
    bool waitingForDialog_ = false;
    bool releaseAfterDialog_ = false;
    StopReason stopReason_ = StopReason::None;
    bool unresponsive_ = false;
    bool holdsPlayer_ = false;
    std::vector<QPointer<QObject>> helpers_;
};

// wake() for one of the program's pages; any other page is made active.
void WakePage(QWebEnginePage* page);

} // namespace melvaro::browser
