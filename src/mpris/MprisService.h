#pragma once

#include "mpris/MediaState.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>

namespace melvaro::mpris {

class MusicPageBridge;

inline const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.melvaro");
inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

// The Music page as an MPRIS2 media player on the session bus, so the
// desktop's media keys and "now playing" controls drive it.
class MprisService : public QObject {
    Q_OBJECT
public:
    struct WindowActions {
        std::function<void()> raise; // show the main window, out of the tray too
        std::function<void()> quit;
    };

    MprisService(MusicPageBridge& page, WindowActions actions, QObject* parent = nullptr);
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

    void command(const QString& action);
    void raise();
    void quit();

private:
    QVariantMap playerProperties() const;
    void onStateChanged();
    void publish();

    MusicPageBridge& page_;
    WindowActions actions_;
    QDBusConnection bus_;
    QString serviceName_;
    QVariantMap published_;
    int track_ = 0;
    // Changes go out on the bus at most a few times a second, the latest
    // state each time: a page changing its state in a loop would otherwise
    // flood every listener on the session bus.
    QTimer publishTimer_;
    QElapsedTimer lastPublished_;
};

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit RootAdaptor(MprisService* service);
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList none() const { return {}; }

public slots:
    void Raise() { service_->raise(); }
    void Quit() { service_->quit(); }

private:
    MprisService* service_;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit PlayerAdaptor(MprisService* service);
    QString playbackStatus() const { return service_->playbackStatus(); }
    QVariantMap metadata() const { return service_->metadata(); }
    double one() const { return 1.0; }
    qlonglong position() const { return 0; }
    bool canGoNext() const { return service_->canGoNext(); }
    bool canGoPrevious() const { return service_->canGoPrevious(); }
    bool canPlay() const { return service_->canPlay(); }
    bool canPause() const { return service_->canPause(); }
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    void Next() { service_->command(QStringLiteral("nexttrack")); }
    void Previous() { service_->command(QStringLiteral("previoustrack")); }
    void Pause() { service_->command(QStringLiteral("pause")); }
    void PlayPause() { service_->command(QStringLiteral("playpause")); }
    void Stop() { service_->command(QStringLiteral("stop")); }
    void Play() { service_->command(QStringLiteral("play")); }
    // The web pages do not say where they are in a track: no seeking.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    MprisService* service_;
};

} // namespace melvaro::mpris
