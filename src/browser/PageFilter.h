#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWebEngineLoadingInfo;
class QWebEngineView;
class QPoint;

namespace melvaro::browser {

class ContentFilter;

// The content filter on one browser view: the page's context menu carries
// "拦截广告", checked while ads and trackers are blocked on the page's site,
// and switching it reloads the page; a main-frame navigation the filter
// blocked shows our own page naming the host instead of the engine's error.
class PageFilter : public QObject {
    Q_OBJECT
public:
    PageFilter(QWebEngineView* view, ContentFilter* filter);

    static QString switchText() { return QStringLiteral("拦截广告"); }

private:
    void showMenu(const QPoint& pos);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);

    QWebEngineView* view_;
    QPointer<ContentFilter> filter_;
    QPointer<QWidget> blockedPage_;
};

} // namespace melvaro::browser
