#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QWebEngineView>

namespace melvaro {

class BrowserEngine;

// A browser control. The engine view behind it is made on demand (after the
// window's first frame), so the window paints before the web engine starts;
// an address set before then is loaded as soon as the view exists.
class BrowserWidget : public QWidget {
    Q_OBJECT
public:
    BrowserWidget(BrowserEngine* engine, QWidget* parent);

    // Navigates, also to the address already shown.
    void navigate(const QUrl& url);
    QUrl address() const;
    // Creates the engine view if it does not exist yet.
    void materialize();
    QWebEngineView* view() const { return view_; }

signals:
    void viewCreated(QWebEngineView* view);

private:
    BrowserEngine* engine_;
    QPointer<QWebEngineView> view_;
    QUrl pending_;
    bool hasPending_ = false;
};

} // namespace melvaro
