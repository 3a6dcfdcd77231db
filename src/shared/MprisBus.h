#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

class QObject;

namespace melvaro {

// The parts of an MPRIS2 player on the session bus that do not depend on
// what it plays.
inline const QString kMprisObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Exports the object's adaptors at kMprisObjectPath and claims `name`, or,
// when another process holds it, the name with MPRIS's unique suffix
// (".instance<pid>"). Returns the name claimed; empty, with nothing left
// registered, when neither could be had.
QString ClaimMprisName(QDBusConnection& bus, const QString& name, QObject* object);

// Undoes ClaimMprisName(); nothing for an empty name.
void ReleaseMprisName(QDBusConnection& bus, const QString& name);

// Tells the bus which of the interface's properties differ from those
// published before, and makes `now` the published ones. Nothing goes out
// without a change, or without a name (`claimed` empty).
void PublishChangedProperties(QDBusConnection& bus, const QString& claimed,
                              const QString& interface, QVariantMap& published,
                              const QVariantMap& now);

} // namespace melvaro
