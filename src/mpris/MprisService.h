#pragma once

#include "mpris/MediaState.h"
#include "mpris/PageChoice.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace melvaro::mpris {

class MusicPageBridge;

inline const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.melvaro");
inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

// The program's pages as one MPRIS2 media player on the session bus, so the
// desktop's media keys and "now playing" controls drive them: it shows, and
// acts on, the page that started playing last (PageChoice).
class MprisService : public QObject {
    Q_OBJECT
public:
    struct WindowActions {
        std::function<void()> raise; // show the main window, out of the tray too
        std::function<void()> quit;
    };

    MprisService(std::vector<MusicPageBridge*> pages, WindowActions actions,
                 QObject* parent = nullptr);
    ~MprisService() override;

    // Registers the object and the service name (a per-process name when
    // another program holds ours); false without a session bus.
    bool registerOnBus(const QDBusConnection& bus = QDBusConnection::sessionBus());
    QString serviceName() const { return serviceName_; }

    // The player's properties, as the Player interface reports them.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    qint64 position() const;
    double volume() const;
    void setVolume(double volume);
    double rate() const;
    void setRate(double rate);

    void command(const QString& action);
    void playPause();
    // MPRIS's Seek (an offset) and SetPosition (a place in the given track).
    void seek(qint64 offsetUs);
    void setPosition(const QDBusObjectPath& track, qint64 positionUs);
    void raise();
    void quit();

private:
    MusicPageBridge& page() const;
    const MediaState& state() const;
    bool elementPlays() const;
    QDBusObjectPath trackId() const;
    QVariantMap playerProperties() const;
    void onStateChanged();
    void publish();

    std::vector<MusicPageBridge*> pages_;
    WindowActions actions_;
    QDBusConnection bus_;
    QString serviceName_;
    PageChoice choice_;
    int shown_ = 0; // the page the published properties are of
    QVariantMap published_;
    qint64 publishedSeeks_ = 0;
    int track_ = 0;
    // Changes go out on the bus at most a few times a second, the latest
    // state each time: a page changing its state in a loop would otherwise
    // flood every listener on the session bus.
    QTimer publishTimer_;
    QElapsedTimer lastPublished_;
};

} // namespace melvaro::mpris
