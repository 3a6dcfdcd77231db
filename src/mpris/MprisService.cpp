#include "mpris/MprisService.h"

#include "mpris/MprisAdaptors.h"
#include "mpris/MusicPageBridge.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace melvaro::mpris {

namespace {
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr qint64 kPublishSpacingMs = 250;
} // namespace

MprisService::MprisService(std::vector<MusicPageBridge*> pages, WindowActions actions,
                           QObject* parent)
    : QObject(parent), pages_(std::move(pages)), actions_(std::move(actions)),
      bus_(QStringLiteral("melvaro-mpris-unconnected")), choice_(int(pages_.size())) {
    Q_ASSERT(!pages_.empty());
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    for (MusicPageBridge* page : pages_) {
        connect(page, &MusicPageBridge::changed, this, &MprisService::onStateChanged);
        connect(page, &MusicPageBridge::pageTitleChanged, this, &MprisService::onStateChanged);
    }
    published_ = playerProperties();
    publishTimer_.setSingleShot(true);
    connect(&publishTimer_, &QTimer::timeout, this, &MprisService::publish);
}

MprisService::~MprisService() {
    // The name is set only once both the object and the service are registered, so there is
    // nothing to undo without it.
    if (!serviceName_.isEmpty()) {
        bus_.unregisterObject(kObjectPath);
        bus_.unregisterService(serviceName_);
    }
}

bool MprisService::registerOnBus(const QDBusConnection& bus) {
    if (!bus.isConnected()) {
        std::fprintf(
            stderr,
            "melvaro: no session bus; the desktop's media keys will not reach the player\n");
        return false;
    }
    bus_ = bus;
    // The object goes up before the name is claimed, so a client that reacts to the new name finds
    // the player already there.
    if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
        return false;
    }
    // MPRIS's rule for a second player of the same name: a unique suffix.
    const QString own = kServiceName + QStringLiteral(".instance") +
                        QString::number(QCoreApplication::applicationPid());
    // The plain name is tried first. If another process holds it, process 4321 asks for the same
    // name ending in ".instance4321".
    for (const QString& name : {kServiceName, own}) {
        if (bus_.registerService(name)) {
            serviceName_ = name;
            return true;
        }
    }
    // Neither name was granted: the object is withdrawn again and serviceName_ stays empty, which
    // keeps publish() and the destructor off the bus.
    bus_.unregisterObject(kObjectPath);
    return false;
}

MusicPageBridge& MprisService::page() const {
    return *pages_[std::size_t(shown_)];
}

const MediaState& MprisService::state() const {
    return page().channel().state();
}

QString MprisService::playbackStatus() const {
    return StatusName(page().status());
}

QDBusObjectPath MprisService::trackId() const {
    return QDBusObjectPath(QStringLiteral("/example/melvaro/Music/track/%1").arg(track_));
}

QVariantMap MprisService::metadata() const {
    const MediaState& s = state();
    QVariantMap map;
    const QString title = s.title.isEmpty() ? page().pageTitle() : s.title;
    if (title.isEmpty()) {
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack)));
        return map;
    }
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    map.insert(QStringLiteral("xesam:title"), title);
    if (!s.artists.isEmpty()) {
        map.insert(QStringLiteral("xesam:artist"), s.artists);
    }
    if (!s.album.isEmpty()) {
        map.insert(QStringLiteral("xesam:album"), s.album);
    }
    if (!s.artUrl.isEmpty()) {
        map.insert(QStringLiteral("mpris:artUrl"), s.artUrl);
    }
    if (s.lengthUs > 0) {
        map.insert(QStringLiteral("mpris:length"), qlonglong(s.lengthUs));
    }
    return map;
}

bool MprisService::canGoNext() const {
    return state().handles(QStringLiteral("nexttrack"));
}

bool MprisService::canGoPrevious() const {
    return state().handles(QStringLiteral("previoustrack"));
}

// Play and pause work on a media element or Web Audio the page has played,
// on the page's first media element, or through the page's own handlers.
bool MprisService::canPlay() const {
    return page().status() != MediaState::Status::Stopped || state().hasMedia ||
           state().handles(QStringLiteral("play"));
}

bool MprisService::canPause() const {
    return page().status() != MediaState::Status::Stopped ||
           state().handles(QStringLiteral("pause"));
}

bool MprisService::canSeek() const {
    return state().seekable;
}

qint64 MprisService::position() const {
    return page().positionUs();
}

// Volume and rate act on the page's media element, unless the page plays
// through Web Audio and its element never played.
bool MprisService::elementPlays() const {
    return state().hasMedia && (state().status != MediaState::Status::Stopped ||
                                state().webAudio == MediaState::WebAudio::None);
}

// A media element's own volume; a page playing Web Audio only is muted or not.
double MprisService::volume() const {
    if (elementPlays()) {
        return state().volume;
    }
    return page().isMuted() ? 0.0 : 1.0;
}

void MprisService::setVolume(double volume) {
    if (!std::isfinite(volume)) {
        return;
    }
    volume = std::clamp(volume, 0.0, 1.0);
    if (elementPlays()) {
        page().send(QStringLiteral("volume"), volume);
    } else if (state().webAudio != MediaState::WebAudio::None) {
        page().setMuted(volume <= 0.0);
    }
}

double MprisService::rate() const {
    return elementPlays() ? state().rate : 1.0;
}

void MprisService::setRate(double rate) {
    if (!std::isfinite(rate)) {
        return;
    }
    // MPRIS: a rate of 0 pauses.
    if (rate == 0.0) {
        command(QStringLiteral("pause"));
        return;
    }
    if (elementPlays()) {
        page().send(QStringLiteral("rate"), std::clamp(rate, kMinimumRate, kMaximumRate));
    }
}

void MprisService::command(const QString& action) {
    page().send(action);
}

void MprisService::playPause() {
    const bool playing = page().status() == MediaState::Status::Playing;
    command(playing ? QStringLiteral("pause") : QStringLiteral("play"));
}

void MprisService::seek(qint64 offsetUs) {
    if (!canSeek()) {
        return;
    }
    const qint64 to = std::max<qint64>(position() + offsetUs, 0);
    if (to > state().lengthUs) {
        if (canGoNext()) {
            command(QStringLiteral("nexttrack"));
        }
        return;
    }
    page().send(QStringLiteral("seek"), double(to) / 1e6);
}

void MprisService::setPosition(const QDBusObjectPath& track, qint64 positionUs) {
    // Meant for a track that is no longer playing, or outside this one.
    if (!canSeek() || track != trackId() || positionUs < 0 || positionUs > state().lengthUs) {
        return;
    }
    page().send(QStringLiteral("seek"), double(positionUs) / 1e6);
}

void MprisService::raise() {
    // An unset callback makes the request do nothing.
    if (actions_.raise) {
        actions_.raise();
    }
}

void MprisService::quit() {
    if (actions_.quit) {
        actions_.quit();
    }
}

QVariantMap MprisService::playerProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("Rate"), rate()},
    };
}

void MprisService::onStateChanged() {
    if (publishTimer_.isActive()) {
        return; // it publishes the state as it is by then
    }
    // Spaces publishes at least 250 ms apart: 100 ms after the last one the timer waits 150 ms,
    // and after 400 ms the negative rest is clamped to 0. Before the first publish the wait is 0
    // too. Even then the timer fires from the event loop, so changes made in one go are published
    // together.
    const qint64 since = lastPublished_.isValid() ? lastPublished_.elapsed() : kPublishSpacingMs;
    publishTimer_.start(int(std::clamp<qint64>(kPublishSpacingMs - since, 0, kPublishSpacingMs)));
}

void MprisService::publish() {
    lastPublished_.start();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        choice_.update(int(i), pages_[i]->status());
    }
    const int before = shown_;
    shown_ = choice_.chosen();
    QVariantMap now = playerProperties();
    // A new title, or another page, is a new track.
    const auto title = [](const QVariantMap& properties) {
        return properties.value(QStringLiteral("Metadata"))
            .toMap()
            .value(QStringLiteral("xesam:title"));
    };
    const bool newTrack = shown_ != before || title(now) != title(published_);
    if (newTrack) {
        ++track_;
        now = playerProperties();
    }
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (published_.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    published_ = now;
    const bool jumped = !newTrack && state().seeks > publishedSeeks_;
    publishedSeeks_ = state().seeks;
    if (serviceName_.isEmpty()) {
        return;
    }
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << changed << QStringList();
        bus_.send(signal);
    }
    if (jumped) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
        signal << qlonglong(position());
        bus_.send(signal);
    }
}

} // namespace melvaro::mpris
