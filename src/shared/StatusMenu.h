#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace melvaro {

// A flat menu as a DBusMenu host reads it: the root (id 0) holds the items,
// the item at index i has id i + 1.
struct MenuEntry {
    QString caption; // "-" is a separator
    bool disabled = false;
    bool hidden = false;
};

struct MenuRecord {
    int id = 0;
    QVariantMap properties;
};

inline constexpr int kMenuRootId = 0;

int MenuEntryId(std::size_t index);
// The index of the item with this id; none for the root and unknown ids.
std::optional<std::size_t> MenuEntryIndex(int id, std::size_t count);

// The properties of one item, limited to `names` unless it is empty. A host
// takes '_' as the mark of an access key, so a caption's own is doubled.
QVariantMap MenuEntryProperties(const MenuEntry& entry, const QStringList& names = {});
QVariantMap MenuRootProperties(const QStringList& names = {});
std::vector<MenuRecord> MenuRecords(std::span<const MenuEntry> entries,
                                    const QStringList& names = {});

// A host's click runs the item only where the user could have made it: not
// on a separator, nor on a disabled or hidden item.
bool MenuEntryChoosable(const MenuEntry& entry);

// Pixels given as 0xAARRGGBB words (straight alpha), as the bytes a
// StatusNotifierItem icon carries: A, R, G, B of each pixel, in network order.
QByteArray ArgbNetworkOrder(std::span<const std::uint32_t> pixels);

} // namespace melvaro
