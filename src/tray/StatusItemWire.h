#pragma once

// Internal to the tray target: the adaptors' and the item's, not for other
// layers.

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

// The wire types of StatusNotifierItem and DBusMenu.
namespace melvaro::tray::sni {

struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using IconPixmaps = QList<IconPixmap>;

struct ToolTip {
    QString iconName;
    IconPixmaps icon;
    QString title;
    QString text;
};

// (ia{sv}av): an item, its properties and its children, each in a variant.
struct LayoutItem {
    int id = 0;
    QVariantMap properties;
    std::vector<LayoutItem> children;
};

struct ItemProperties {
    int id = 0;
    QVariantMap properties;
};
using ItemPropertiesList = QList<ItemProperties>;

struct RemovedProperties {
    int id = 0;
    QStringList names;
};
using RemovedPropertiesList = QList<RemovedProperties>;

struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

} // namespace melvaro::tray::sni

Q_DECLARE_METATYPE(melvaro::tray::sni::IconPixmap)
Q_DECLARE_METATYPE(melvaro::tray::sni::ToolTip)
Q_DECLARE_METATYPE(melvaro::tray::sni::LayoutItem)
Q_DECLARE_METATYPE(melvaro::tray::sni::ItemProperties)
Q_DECLARE_METATYPE(melvaro::tray::sni::RemovedProperties)
Q_DECLARE_METATYPE(melvaro::tray::sni::MenuEvent)

namespace melvaro::tray::sni {

QDBusArgument& operator<<(QDBusArgument& arg, const IconPixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& arg, IconPixmap& p);
QDBusArgument& operator<<(QDBusArgument& arg, const ToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& arg, ToolTip& t);
QDBusArgument& operator<<(QDBusArgument& arg, const LayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, LayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const ItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, ItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& arg, const RemovedProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, RemovedProperties& item);
QDBusArgument& operator<<(QDBusArgument& arg, const MenuEvent& e);
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuEvent& e);

// Makes the types above known to QtDBus, and the lists by the names the
// adaptors' signatures use. Before an adaptor is exported.
void registerTypes();

} // namespace melvaro::tray::sni
