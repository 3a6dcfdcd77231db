#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace melvaro::browser {

// A page's source, shown by the engine's source viewer in a window of its
// own beside the program window it came from, titled with the page's host.
// The source cannot navigate anywhere (its links lead nowhere) nor open
// windows, and runs no script. One per program window: showing another
// page's source reuses it.
class SourceWindow : public QWidget {
    Q_OBJECT
public:
    static SourceWindow* Show(QWebEngineProfile* profile, const QUrl& page, QWidget* owner);

    QUrl page() const { return page_; }
    QWebEngineView* view() const { return view_; }

private:
    SourceWindow(QWebEngineProfile* profile, QWidget* owner);
    void load(const QUrl& page);

    QWebEngineView* view_;
    QUrl page_;
};

} // namespace melvaro::browser
