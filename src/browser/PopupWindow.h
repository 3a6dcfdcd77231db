#pragma once

#include <QPointer>
#include <QWidget>

class QWebEngineNewWindowRequest;

namespace melvaro::browser {

class BrowserEngine;
class BrowserWidget;

// A window a page opened on the user's click (a login, a player): a small
// browser of its own under the same rules, titled with the page's title and
// host so the user sees where it is. The opener keeps running beside it and
// stays its window.opener; window.close() closes it. It belongs to the
// program window that owns the opener, and closes with it.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    PopupWindow(BrowserEngine* engine, QWidget* owner, QSize requestedSize);

    void openIn(QWebEngineNewWindowRequest& request);
    // The program window this popup belongs to.
    QWidget* owner() const { return parentWidget(); }
    BrowserWidget* browser() const { return browser_; }

    // How many popups one program window may have open at once; a page
    // cannot bury the desktop in windows one click at a time.
    static constexpr int kMaxPerOwner = 4;

private:
    void updateTitle();

    BrowserWidget* browser_;
};

} // namespace melvaro::browser
