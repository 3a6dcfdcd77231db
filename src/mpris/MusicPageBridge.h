#pragma once

#include "mpris/MediaChannel.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWebChannel;
class QWebEnginePage;

namespace melvaro::browser {
class BrowserWidget;
}

namespace melvaro::mpris {

// Puts the media bridge into one browser control's page: a small script in
// the page's own world that watches its media, and the bridge script with the
// web channel in a world of its own. No other page gets either.
class MusicPageBridge : public QObject {
    Q_OBJECT
public:
    MusicPageBridge(browser::BrowserWidget* browser, QObject* parent = nullptr);

    MediaChannel& channel() { return channel_; }
    // The page's title, the fallback for a page without media metadata.
    QString pageTitle() const;
    // Sends a command to the page (one of kActions, or "playpause").
    void send(const QString& action);

    // The world the bridge script and its channel live in.
    static constexpr quint32 kBridgeWorld = 7;

signals:
    void pageTitleChanged();

private:
    void attach(QWebEnginePage* page);

    MediaChannel channel_;
    QWebChannel* webChannel_;
    QPointer<QWebEnginePage> page_;
};

} // namespace melvaro::mpris
