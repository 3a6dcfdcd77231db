/*
 * Offers the Music page to the desktop as an MPRIS player on D-Bus. Changes of the page's state or
 * title start a single-shot timer, and publish() then compares the current properties with the
 * last published set and signals only the differences. The getters read the page's state live, so
 * between two publishes they can be ahead of what was signalled. Until registerOnBus() succeeds
 * serviceName_ is empty, and publish() updates its record without sending.
 */
#include "mpris/MprisService.h"

#include "desktop/DesktopIdentity.h"
#include "mpris/MusicPageBridge.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <algorithm>
#include <cstdio>

namespace melvaro::mpris {

namespace {
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr qint64 kPublishSpacingMs = 250;
} // namespace

RootAdaptor::RootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString RootAdaptor::identity() const {
    return QStringLiteral("Melvaro音乐");
}

QString RootAdaptor::desktopEntry() const {
    return desktop::kDesktopId;
}

PlayerAdaptor::PlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

MprisService::MprisService(MusicPageBridge& page, WindowActions actions, QObject* parent)
    : QObject(parent), page_(page), actions_(std::move(actions)),
      bus_(QStringLiteral("melvaro-mpris-unconnected")) {
    // An adaptor attaches to its parent object, which also deletes it, so neither pointer is kept.
    // ExportAdaptors in registerOnBus() exposes these two.
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    connect(&page_.channel(), &MediaChannel::stateChanged, this, &MprisService::onStateChanged);
    connect(&page_, &MusicPageBridge::pageTitleChanged, this, &MprisService::onStateChanged);
    // The starting point for the first comparison in publish(): only what has changed since
    // construction is signalled.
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

QString MprisService::playbackStatus() const {
    return StatusName(page_.channel().state().status);
}

QVariantMap MprisService::metadata() const {
    const MediaState& state = page_.channel().state();
    QVariantMap map;
    // The page's own title stands in when the report has none. With neither, the metadata is the
    // NoTrack id alone, even if an artist or album is known.
    const QString title = state.title.isEmpty() ? page_.pageTitle() : state.title;
    if (title.isEmpty()) {
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack)));
        return map;
    }
    // The id is built from a counter and not from the title, since a D-Bus object path admits only
    // letters, digits and underscores between its slashes.
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(
                   QDBusObjectPath(QStringLiteral("/example/melvaro/Music/track/%1").arg(track_))));
    map.insert(QStringLiteral("xesam:title"), title);
    if (!state.artists.isEmpty()) {
        map.insert(QStringLiteral("xesam:artist"), state.artists);
    }
    if (!state.album.isEmpty()) {
        map.insert(QStringLiteral("xesam:album"), state.album);
    }
    if (!state.artUrl.isEmpty()) {
        map.insert(QStringLiteral("mpris:artUrl"), state.artUrl);
    }
    return map;
}

bool MprisService::canGoNext() const {
    return page_.channel().state().handles(QStringLiteral("nexttrack"));
}

bool MprisService::canGoPrevious() const {
    return page_.channel().state().handles(QStringLiteral("previoustrack"));
}

// Play and pause work on a media element the page has played, or through
// the page's own handlers.
bool MprisService::canPlay() const {
    const MediaState& state = page_.channel().state();
    return state.status != MediaState::Status::Stopped || state.handles(QStringLiteral("play"));
}

bool MprisService::canPause() const {
    const MediaState& state = page_.channel().state();
    return state.status != MediaState::Status::Stopped || state.handles(QStringLiteral("pause"));
}

void MprisService::command(const QString& action) {
    page_.send(action);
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

// The keys are the D-Bus property names, because publish() puts these entries into the signal as
// they are. A property left out here is never announced as changed.
QVariantMap MprisService::playerProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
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
    QVariantMap now = playerProperties();
    // A new title is a new track.
    if (now.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")) !=
        published_.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title"))) {
        // The counter must rise before the properties are rebuilt, as metadata() writes it into
        // the track id. Losing the title counts as well, since a missing entry differs from any
        // title. A new artist under the same title keeps the id.
        ++track_;
        now = playerProperties();
    }
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // Metadata is compared and sent as one value: a new cover alone sends the whole map again.
        if (published_.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    // Recorded even when nothing can be sent, so changes made before registration are not
    // signalled later.
    published_ = now;
    if (changed.isEmpty() || serviceName_.isEmpty()) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values and the names of properties
    // invalidated without a value; the last list is empty because each change comes with its
    // value.
    signal << kPlayerInterface << changed << QStringList();
    bus_.send(signal);
}

} // namespace melvaro::mpris
