#pragma once

#include "mpris/MediaChannel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QWebChannel;
class QWebEnginePage;

namespace melvaro::browser {
class BrowserWidget;
}

namespace melvaro::mpris {

// Puts the media bridge into one browser control's page: a small script in
// the page's own world of every frame that watches its media, and the bridge
// script with the web channel in a world of its own in the top frame. Pages
// of other views get neither.
class MusicPageBridge : public QObject {
    Q_OBJECT
public:
    explicit MusicPageBridge(browser::BrowserWidget* browser, QObject* parent = nullptr);

    MediaChannel& channel() { return channel_; }
    const MediaChannel& channel() const { return channel_; }
    // The page's title, the fallback for a page without media metadata.
    QString pageTitle() const;
    // What the desktop is told of the page (see PlaybackOf).
    MediaState::Status status() const;
    qint64 positionUs() const {
        return channel_.positionUs(status() == MediaState::Status::Playing);
    }
    // The page's sound as a whole, for a page with no media element.
    bool isMuted() const;
    void setMuted(bool muted);

    // Sends a command to the page (see MediaChannel::command). A page that
    // was discarded, or is loading, gets it once its new document is loaded
    // and its bridge connected: the latest command waits, for a while.
    void send(const QString& action, double value = 0);

    // The world the bridge script and its channel live in.
    static constexpr quint32 kBridgeWorld = 7;

signals:
    void pageTitleChanged();
    // The page's status or state changed.
    void changed();

private:
    void attach(QWebEnginePage* page);
    void onLoadStarted();
    void onAudible();
    void deliver();

    struct Pending {
        QString action;
        double value = 0;
        QElapsedTimer age;
    };

    MediaChannel channel_;
    QWebChannel* webChannel_;
    QPointer<QWebEnginePage> page_;
    bool heard_ = false;     // audible while its Web Audio ran, in this document
    bool loaded_ = false;    // the document finished loading
    bool connected_ = false; // its bridge reported since
    bool mutedByUs_ = false;
    std::optional<Pending> pending_;
};

} // namespace melvaro::mpris
