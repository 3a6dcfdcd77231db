#include "payloads/player/PlayerMpris.h"

#include "payloads/player/PlayerWindow.h"
#include "shared/MprisBus.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace melvaro::payloads {

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr int kPublishDelayMs = 50;
constexpr qlonglong kUsPerMs = 1000;

} // namespace

PlayerRootAdaptor::PlayerRootAdaptor(PlayerMpris* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString PlayerRootAdaptor::identity() const {
    return QStringLiteral("Melvaro音乐 本地播放");
}

// The main program's entry: the desktop shows its name and icon beside the
// player's own Identity.
QString PlayerRootAdaptor::desktopEntry() const {
    return QStringLiteral("example.melvaro.Music");
}

QStringList PlayerRootAdaptor::mimeTypes() const {
    return {QStringLiteral("audio/mpeg"),       QStringLiteral("audio/mp4"),
            QStringLiteral("audio/aac"),        QStringLiteral("audio/flac"),
            QStringLiteral("audio/ogg"),        QStringLiteral("audio/x-vorbis+ogg"),
            QStringLiteral("audio/x-opus+ogg"), QStringLiteral("audio/x-wav")};
}

void PlayerRootAdaptor::Raise() {
    QWidget& window = service_->window();
    window.showNormal();
    window.raise();
    window.activateWindow();
}

void PlayerRootAdaptor::Quit() {
    service_->window().close();
}

PlayerControlAdaptor::PlayerControlAdaptor(PlayerMpris* service)
    : QDBusAbstractAdaptor(service), service_(service) {
    connect(service, &PlayerMpris::seeked, this, &PlayerControlAdaptor::Seeked);
}

void PlayerControlAdaptor::Next() {
    service_->window().playNext();
}

void PlayerControlAdaptor::Previous() {
    service_->window().playPrevious();
}

void PlayerControlAdaptor::Pause() {
    service_->window().pause();
}

void PlayerControlAdaptor::PlayPause() {
    service_->window().togglePlay();
}

void PlayerControlAdaptor::Stop() {
    service_->window().stop();
}

void PlayerControlAdaptor::Play() {
    service_->window().play();
}

PlayerMpris::PlayerMpris(PlayerWindow& window, QObject* parent)
    : QObject(parent), window_(window), bus_(QStringLiteral("melvaro-player-mpris-unconnected")) {
    new PlayerRootAdaptor(this);
    new PlayerControlAdaptor(this);
    published_ = playerProperties();
    publishTimer_.setSingleShot(true);
    publishTimer_.setInterval(kPublishDelayMs);
    connect(&publishTimer_, &QTimer::timeout, this, &PlayerMpris::publish);
    const auto later = [this] {
        if (!publishTimer_.isActive()) {
            publishTimer_.start();
        }
    };
    QMediaPlayer* player = window_.player();
    connect(&window_, &PlayerWindow::changed, this, later);
    connect(player, &QMediaPlayer::playbackStateChanged, this, later);
    connect(player, &QMediaPlayer::durationChanged, this, later);
    connect(player, &QMediaPlayer::seekableChanged, this, later);
    connect(player, &QMediaPlayer::sourceChanged, this, later);
    connect(&window_, &PlayerWindow::seeked, this,
            [this](qint64 ms) { emit seeked(ms * kUsPerMs); });
}

PlayerMpris::~PlayerMpris() {
    ReleaseMprisName(bus_, serviceName_);
}

bool PlayerMpris::registerOnBus(const QDBusConnection& bus) {
    bus_ = bus;
    serviceName_ = ClaimMprisName(bus_, kServiceName, this);
    return !serviceName_.isEmpty();
}

QString PlayerMpris::playbackStatus() const {
    switch (window_.player()->playbackState()) {
    case QMediaPlayer::PlayingState:
        return QStringLiteral("Playing");
    case QMediaPlayer::PausedState:
        return QStringLiteral("Paused");
    case QMediaPlayer::StoppedState:
        break;
    }
    return QStringLiteral("Stopped");
}

QDBusObjectPath PlayerMpris::trackId() const {
    const int index = window_.playlist().current();
    if (index < 0) {
        return QDBusObjectPath(kNoTrack);
    }
    return QDBusObjectPath(QStringLiteral("/example/melvaro/Player/track/%1").arg(index));
}

QVariantMap PlayerMpris::metadata() const {
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())}};
    const int index = window_.playlist().current();
    if (index < 0) {
        return map;
    }
    map.insert(QStringLiteral("xesam:title"), window_.title());
    map.insert(QStringLiteral("xesam:url"),
               QUrl::fromLocalFile(window_.playlist().at(index)).toString());
    if (const qint64 ms = window_.player()->duration(); ms > 0) {
        map.insert(QStringLiteral("mpris:length"), qlonglong(ms) * kUsPerMs);
    }
    if (!window_.artists().isEmpty()) {
        map.insert(QStringLiteral("xesam:artist"), window_.artists());
    }
    if (!window_.album().isEmpty()) {
        map.insert(QStringLiteral("xesam:album"), window_.album());
    }
    return map;
}

qlonglong PlayerMpris::positionUs() const {
    return qlonglong(window_.player()->position()) * kUsPerMs;
}

double PlayerMpris::volume() const {
    return window_.volume() / 100.0;
}

void PlayerMpris::setVolume(double volume) {
    if (std::isfinite(volume)) {
        window_.setVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
    }
}

bool PlayerMpris::canGoNext() const {
    return window_.playlist().nextIndex() >= 0;
}

bool PlayerMpris::canGoPrevious() const {
    return window_.playlist().previousIndex() >= 0;
}

bool PlayerMpris::canPlay() const {
    return !window_.playlist().isEmpty();
}

bool PlayerMpris::canSeek() const {
    return window_.player()->isSeekable() && window_.player()->duration() > 0;
}

void PlayerMpris::seek(qlonglong offsetUs) {
    if (!canSeek()) {
        return;
    }
    const qint64 to = window_.player()->position() + offsetUs / kUsPerMs;
    // Past the end is the next track, as MPRIS has it.
    if (to >= window_.player()->duration()) {
        window_.playNext();
    } else {
        window_.seekTo(std::max<qint64>(0, to));
    }
}

void PlayerMpris::setPosition(const QDBusObjectPath& track, qlonglong positionUs) {
    // A request about a track that is no longer the current one is stale.
    if (!canSeek() || track != trackId() || positionUs < 0 ||
        positionUs / kUsPerMs > window_.player()->duration()) {
        return;
    }
    window_.seekTo(positionUs / kUsPerMs);
}

void PlayerMpris::openUri(const QString& uri) {
    const QUrl url(uri);
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
        return;
    }
    const int before = window_.playlist().size();
    window_.addPaths({url.toLocalFile()});
    if (window_.playlist().size() > before) {
        window_.playIndex(before);
    }
}

QVariantMap PlayerMpris::playerProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPlay()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

void PlayerMpris::publish() {
    PublishChangedProperties(bus_, serviceName_, kPlayerInterface, published_, playerProperties());
}

} // namespace melvaro::payloads
