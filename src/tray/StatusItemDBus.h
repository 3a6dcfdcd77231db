#pragma once

// Internal to the tray target: the program's own StatusNotifierItem, not for
// other layers.

#include "runtime/Controls.h"
#include "shared/StatusMenu.h"
#include "tray/StatusItem.h"
#include "tray/StatusItemWire.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QLatin1Char>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <vector>
#include <xcb/xcb.h>

namespace melvaro::tray {

class MenuAdaptor;

// The item OfferToLateHosts makes, as the icon's child: exports itself while
// the icon is to be shown and a watcher runs (and, where Qt shows the icon
// through XEmbed, no XEmbed tray does), and follows whether a host shows it.
class StatusItem : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    StatusItem(TrayControl* icon, const MenuControl* menu, StatusItemActions actions);
    ~StatusItem() override;

    bool shown() const { return exported_ && registered_ && hostPresent_; }

    QString toolTip() const { return icon_->toolTip(); }
    const sni::IconPixmaps& pixmaps() const { return pixmaps_; }
    std::vector<MenuEntry> entries() const;
    uint revision() const { return revision_; }

    // From the host's calls: queued, never run inside them.
    void activate() const { queue(actions_.activate); }
    void contextMenu(QPoint at) const {
        if (actions_.contextMenu) {
            queue([show = actions_.contextMenu, at] { show(at); });
        }
    }
    // False for an id that names no item.
    bool clicked(int id) const;

private slots:
    void hostRegistered() { askForHost(); }
    void hostUnregistered() { askForHost(); }
    // A watcher may not say that its host has gone: asked again whenever a
    // client leaves the bus. It hears of that as this item does, and may
    // answer as before until it has: asked again while it says a host runs.
    void nameOwnerChanged(const QString& name, const QString&, const QString& owner) {
        if (owner.isEmpty() && name.startsWith(QLatin1Char(':'))) {
            askForHost(kHostRechecks);
        }
    }

private:
    // After a client left the bus, the watcher is asked again every 200 ms for
    // 2 s while it says a host runs.
    static constexpr int kHostRechecks = 10;

    static void queue(std::function<void()> action);

    void reconsider();
    void reconsiderSoon() { reconsider_.start(); }
    void exportItem();
    void withdraw();
    void registerWithWatcher(int triesLeft);
    void askForHost(int rechecks = 0);
    void menuItemChanged(std::size_t index);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    TrayControl* icon_;
    const MenuControl* menu_;
    StatusItemActions actions_;
    sni::IconPixmaps pixmaps_;
    QString busName_;
    QObject* itemObject_ = nullptr;
    QObject* menuObject_ = nullptr;
    MenuAdaptor* menuAdaptor_ = nullptr;
    QTimer reconsider_;
    xcb_atom_t managerAtom_ = XCB_ATOM_NONE;
    // Replies for an export that has since been withdrawn are not ours.
    int exports_ = 0;
    uint revision_ = 1;
    bool watcherPresent_ = false;
    bool exported_ = false;
    bool registered_ = false;
    bool hostPresent_ = false;
};

} // namespace melvaro::tray
