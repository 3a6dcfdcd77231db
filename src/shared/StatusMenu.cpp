#include "shared/StatusMenu.h"

namespace melvaro {

namespace {

const QString kSeparator = QStringLiteral("-");

// An empty name list means no filter rather than no properties. Erasing during the walk
// invalidates the current iterator, so the walk goes on from the one erase() returns.
QVariantMap only(QVariantMap properties, const QStringList& names) {
    if (names.isEmpty()) {
        return properties;
    }
    for (auto it = properties.begin(); it != properties.end();) {
        it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
    }
    return properties;
}

} // namespace

int MenuEntryId(std::size_t index) {
    return int(index) + 1;
}

std::optional<std::size_t> MenuEntryIndex(int id, std::size_t count) {
    // The root id must be turned away before the subtraction below, which would make it -1 and
    // then a huge index. With count 3, ids 1 to 3 give indexes 0 to 2, while 0 and 4 give none.
    if (id <= kMenuRootId || std::size_t(id) > count) {
        return std::nullopt;
    }
    return std::size_t(id - 1);
}

QVariantMap MenuEntryProperties(const MenuEntry& entry, const QStringList& names) {
    QVariantMap properties;
    if (entry.caption == kSeparator) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        QString label = entry.caption;
        label.replace(QLatin1Char('_'), QStringLiteral("__"));
        properties.insert(QStringLiteral("label"), label);
    }
    properties.insert(QStringLiteral("enabled"), !entry.disabled);
    properties.insert(QStringLiteral("visible"), !entry.hidden);
    return only(std::move(properties), names);
}

QVariantMap MenuRootProperties(const QStringList& names) {
    return only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
}

std::vector<MenuRecord> MenuRecords(std::span<const MenuEntry> entries, const QStringList& names) {
    std::vector<MenuRecord> records;
    records.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        records.push_back({MenuEntryId(i), MenuEntryProperties(entries[i], names)});
    }
    return records;
}

bool MenuEntryChoosable(const MenuEntry& entry) {
    return entry.caption != kSeparator && !entry.disabled && !entry.hidden;
}

QByteArray ArgbNetworkOrder(std::span<const std::uint32_t> pixels) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(pixels.size()) * 4);
    for (const std::uint32_t pixel : pixels) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.append(char((pixel >> shift) & 0xffu));
        }
    }
    return bytes;
}

} // namespace melvaro
