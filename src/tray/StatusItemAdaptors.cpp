#include "tray/StatusItemAdaptors.h"

#include "shared/StatusMenu.h"
#include "tray/StatusItemDBus.h"

#include <QDBusError>
#include <vector>

namespace melvaro::tray {

// --------------------------------------------------------------- the item

ItemAdaptor::ItemAdaptor(QObject* exported, StatusItem* item)
    : QDBusAbstractAdaptor(exported), item_(item) {}

QString ItemAdaptor::title() const {
    return item_->toolTip();
}

sni::IconPixmaps ItemAdaptor::iconPixmap() const {
    return item_->pixmaps();
}

sni::ToolTip ItemAdaptor::toolTip() const {
    return {QString(), {}, item_->toolTip(), QString()};
}

void ItemAdaptor::Activate(int, int) {
    item_->activate();
}

void ItemAdaptor::ContextMenu(int x, int y) {
    item_->contextMenu({x, y});
}

// --------------------------------------------------------------- the menu

MenuAdaptor::MenuAdaptor(Exported* exported, StatusItem* item)
    : QDBusAbstractAdaptor(exported), item_(item) {}

void MenuAdaptor::unknownId(int id) {
    const auto* exported = static_cast<const Exported*>(parent());
    if (exported->calledFromDBus()) {
        exported->sendErrorReply(QDBusError::InvalidArgs,
                                 QStringLiteral("no menu item %1").arg(id));
    }
}

uint MenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                            sni::LayoutItem& layout) {
    const std::vector<MenuEntry> entries = item_->entries();
    if (parentId == kMenuRootId) {
        layout = {kMenuRootId, MenuRootProperties(propertyNames), {}};
        if (recursionDepth != 0) {
            for (MenuRecord& record : MenuRecords(entries, propertyNames)) {
                layout.children.push_back({record.id, std::move(record.properties), {}});
            }
        }
    } else if (const auto index = MenuEntryIndex(parentId, entries.size())) {
        layout = {parentId, MenuEntryProperties(entries[*index], propertyNames), {}};
    } else {
        unknownId(parentId);
    }
    return item_->revision();
}

sni::ItemPropertiesList MenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                        const QStringList& propertyNames) {
    const std::vector<MenuEntry> entries = item_->entries();
    sni::ItemPropertiesList list;
    for (const int id : ids) {
        if (id == kMenuRootId) {
            list.append({id, MenuRootProperties(propertyNames)});
        } else if (const auto index = MenuEntryIndex(id, entries.size())) {
            list.append({id, MenuEntryProperties(entries[*index], propertyNames)});
        }
    }
    return list;
}

QDBusVariant MenuAdaptor::GetProperty(int id, const QString& name) {
    const std::vector<MenuEntry> entries = item_->entries();
    const auto index = MenuEntryIndex(id, entries.size());
    if (id != kMenuRootId && !index) {
        unknownId(id);
        return QDBusVariant(QString());
    }
    const QVariantMap properties =
        index ? MenuEntryProperties(entries[*index], {name}) : MenuRootProperties({name});
    return QDBusVariant(properties.value(name, QString()));
}

void MenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (eventId == QStringLiteral("clicked") && !item_->clicked(id) && id != kMenuRootId) {
        unknownId(id);
    }
}

QList<int> MenuAdaptor::EventGroup(const sni::MenuEvents& events) {
    QList<int> errors;
    for (const sni::MenuEvent& event : events) {
        if (event.eventId == QStringLiteral("clicked") && !item_->clicked(event.id)) {
            errors.append(event.id);
        }
    }
    return errors;
}

QList<int> MenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    const std::size_t count = item_->entries().size();
    for (const int id : ids) {
        if (id != kMenuRootId && !MenuEntryIndex(id, count)) {
            idErrors.append(id);
        }
    }
    return {};
}

} // namespace melvaro::tray
