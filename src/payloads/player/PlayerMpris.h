#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace melvaro::payloads {

class PlayerWindow;

// The local player as an MPRIS2 media player of its own on the session
// bus, beside the main program's: the desktop's media keys and "now
// playing" controls reach the music the user hears here.
class PlayerMpris : public QObject {
    Q_OBJECT
public:
    static inline const QString kServiceName =
        QStringLiteral("org.mpris.MediaPlayer2.melvaro_player");

    explicit PlayerMpris(PlayerWindow& window, QObject* parent = nullptr);
    ~PlayerMpris() override;
    PlayerMpris(const PlayerMpris&) = delete;
    PlayerMpris& operator=(const PlayerMpris&) = delete;

    // Registers the object and the name, a per-process one when another
    // player holds ours (a second copy running); false without a bus.
    bool registerOnBus(const QDBusConnection& bus = QDBusConnection::sessionBus());
    QString serviceName() const { return serviceName_; }

    PlayerWindow& window() const { return window_; }
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong positionUs() const;
    double volume() const;
    void setVolume(double volume);
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canSeek() const;
    void seek(qlonglong offsetUs);
    void setPosition(const QDBusObjectPath& track, qlonglong positionUs);
    void openUri(const QString& uri);

signals:
    void seeked(qlonglong positionUs);

private:
    QDBusObjectPath trackId() const;
    QVariantMap playerProperties() const;
    void publish();

    PlayerWindow& window_;
    QDBusConnection bus_;
    QString serviceName_;
    QVariantMap published_;
    // Changes that come together (a new track: its entry, state, length and
    // tags) go out as one signal.
    QTimer publishTimer_;
};

class PlayerRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
public:
    explicit PlayerRootAdaptor(PlayerMpris* service);
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList uriSchemes() const { return {QStringLiteral("file")}; }
    QStringList mimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    PlayerMpris* service_;
};

class PlayerControlAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit PlayerControlAdaptor(PlayerMpris* service);
    QString playbackStatus() const { return service_->playbackStatus(); }
    // The player plays at normal speed only; MPRIS asks for a writable rate
    // all the same, and 1.0 for all three.
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->volume(); }
    void setVolume(double volume) { service_->setVolume(volume); }
    qlonglong position() const { return service_->positionUs(); }
    bool canGoNext() const { return service_->canGoNext(); }
    bool canGoPrevious() const { return service_->canGoPrevious(); }
    bool canPlay() const { return service_->canPlay(); }
    bool canSeek() const { return service_->canSeek(); }
    bool yes() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset) { service_->seek(offset); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position) {
        service_->setPosition(track, position);
    }
    void OpenUri(const QString& uri) { service_->openUri(uri); }

signals:
    void Seeked(qlonglong position);

private:
    PlayerMpris* service_;
};

} // namespace melvaro::payloads
