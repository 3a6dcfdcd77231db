#include "shared/MprisBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QStringList>

namespace melvaro {

QString ClaimMprisName(QDBusConnection& bus, const QString& name, QObject* object) {
    if (!bus.isConnected() ||
        !bus.registerObject(kMprisObjectPath, object, QDBusConnection::ExportAdaptors)) {
        return {};
    }
    const QString own =
        name + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    for (const QString& candidate : {name, own}) {
        if (bus.registerService(candidate)) {
            return candidate;
        }
    }
    bus.unregisterObject(kMprisObjectPath);
    return {};
}

void ReleaseMprisName(QDBusConnection& bus, const QString& name) {
    if (!name.isEmpty()) {
        bus.unregisterObject(kMprisObjectPath);
        bus.unregisterService(name);
    }
}

void PublishChangedProperties(QDBusConnection& bus, const QString& claimed,
                              const QString& interface, QVariantMap& published,
                              const QVariantMap& now) {
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (published.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    published = now;
    if (changed.isEmpty() || claimed.isEmpty()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        kMprisObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    bus.send(signal);
}

} // namespace melvaro
