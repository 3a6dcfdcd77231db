#include "runtime/Controls.h"
#include "shared/StatusMenu.h"
#include "shared/StatusWatcher.h"
#include "tray/StatusItem.h"
#include "tray/StatusItemWire.h"
#include "tray/WindowHints.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTimer>
#include <span>
#include <vector>
#include <xcb/xcb.h>

namespace melvaro::tray {

namespace {

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// A watcher that has just taken its name may not serve its object yet: it
// is asked every 200 ms for up to 10 s.
constexpr int kRegisterTries = 50;
constexpr int kRegisterRetryMs = 200;
// After a client left the bus, the watcher is asked again every 200 ms for
// 2 s while it says a host runs.
constexpr int kHostRechecks = 10;
// A name of its own for each icon of the process: a watcher still listing
// an icon that has gone does not take a new one for it.
int itemsMade = 0;
// RequestName: fail rather than wait in the queue; the reply for success.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

class StatusItem;

// The object a path exports: QtDBus gives a call's context to it, not to
// the adaptor whose slot answers.
class Exported : public QObject, public QDBusContext {
    Q_OBJECT
public:
    explicit Exported(QObject* parent) : QObject(parent) {}
};

class ItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ none)
    Q_PROPERTY(melvaro::tray::sni::IconPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(melvaro::tray::sni::IconPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(melvaro::tray::sni::IconPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(melvaro::tray::sni::ToolTip ToolTip READ toolTip)

public:
    ItemAdaptor(QObject* exported, StatusItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("melvaro"); }
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString none() const { return {}; }
    QDBusObjectPath menu() const { return QDBusObjectPath(kMenuPath); }
    bool itemIsMenu() const { return false; }
    sni::IconPixmaps iconPixmap() const;
    sni::IconPixmaps noPixmaps() const { return {}; }
    sni::ToolTip toolTip() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int, int) {}
    void ContextMenu(int x, int y);
    void Scroll(int, const QString&) {}

    // moc writes these signals' definitions with parameter names of its own.
    // NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    // NOLINTEND(readability-inconsistent-declaration-parameter-name)

private:
    StatusItem* item_;
};

class MenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    MenuAdaptor(Exported* exported, StatusItem* item);

    uint version() const { return 3; }
    QString textDirection() const {
        return QGuiApplication::isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   melvaro::tray::sni::LayoutItem& layout);
    melvaro::tray::sni::ItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                              const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const melvaro::tray::sni::MenuEvents& events);
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

    // NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
signals:
    void ItemsPropertiesUpdated(const melvaro::tray::sni::ItemPropertiesList& updatedProps,
                                const melvaro::tray::sni::RemovedPropertiesList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);
    // NOLINTEND(readability-inconsistent-declaration-parameter-name)

private:
    void unknownId(int id);

    StatusItem* item_;
};

class StatusItem : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    StatusItem(QSystemTrayIcon* icon, const MenuControl* menu, StatusItemActions actions);
    ~StatusItem() override;

    bool shown() const { return exported_ && registered_ && hostPresent_; }

    QString toolTip() const { return icon_->toolTip(); }
    const sni::IconPixmaps& pixmaps() const { return pixmaps_; }
    std::vector<MenuEntry> entries() const;
    uint revision() const { return revision_; }

    // From the host's calls: queued, never run inside them.
    void activate() const { queue(actions_.activate); }
    void contextMenu() const { queue(actions_.contextMenu); }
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
    static void queue(std::function<void()> action);

    void reconsider();
    void reconsiderSoon() { reconsider_.start(); }
    void exportItem();
    void withdraw();
    void registerWithWatcher(int triesLeft);
    void askForHost(int rechecks = 0);
    void menuItemChanged(std::size_t index);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QSystemTrayIcon* icon_;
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

sni::IconPixmaps pixmapsOf(const QIcon& icon) {
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) {
        sizes = {QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(48, 48)};
    }
    sni::IconPixmaps pixmaps;
    for (const QSize& size : sizes) {
        const QImage image =
            icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            continue;
        }
        QByteArray argb;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            argb += ArgbNetworkOrder(std::span(row, std::size_t(image.width())));
        }
        pixmaps.append({image.width(), image.height(), argb});
    }
    return pixmaps;
}

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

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

void ItemAdaptor::ContextMenu(int, int) {
    item_->contextMenu();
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

// --------------------------------------------------------------- the export

StatusItem::StatusItem(QSystemTrayIcon* icon, const MenuControl* menu, StatusItemActions actions)
    : QObject(icon), icon_(icon), menu_(menu), actions_(std::move(actions)),
      busName_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++itemsMade)) {
    sni::registerTypes();
    reconsider_.setSingleShot(true);
    reconsider_.setInterval(0);
    connect(&reconsider_, &QTimer::timeout, this, &StatusItem::reconsider);
    for (std::size_t i = 0; i < menu_->items.size(); ++i) {
        connect(menu_->items[i], &MenuItemControl::changed, this,
                [this, i] { menuItemChanged(i); });
    }

    auto* watch = new QDBusServiceWatcher(kStatusWatcherService, bus(),
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                watcherPresent_ = !owner.isEmpty();
                registered_ = false;
                hostPresent_ = false;
                if (watcherPresent_ && exported_) {
                    registerWithWatcher(kRegisterTries);
                }
                reconsiderSoon();
            });
    bus().connect(kStatusWatcherService, kStatusWatcherPath, kStatusWatcherService,
                  QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    bus().connect(kStatusWatcherService, kStatusWatcherPath, kStatusWatcherService,
                  QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
    bus().connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                  SLOT(nameOwnerChanged(QString, QString, QString)));

    // Whether a watcher runs already.
    QDBusMessage hasOwner = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                           QStringLiteral("NameHasOwner"));
    hasOwner << kStatusWatcherService;
    auto* call = new QDBusPendingCallWatcher(bus().asyncCall(hasOwner), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        if (!reply.isError() && reply.value() && !watcherPresent_) {
            watcherPresent_ = true;
            reconsiderSoon();
        }
    });

    // An XEmbed tray announces itself with a MANAGER message to the root
    // window and ends with its window; Qt follows both on this connection,
    // and the display is asked again after either.
    if (xcb_connection_t* c = x11Connection()) {
        static constexpr char kManager[] = "MANAGER";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kManager - 1, kManager), nullptr);
        managerAtom_ = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

StatusItem::~StatusItem() {
    withdraw();
}

std::vector<MenuEntry> StatusItem::entries() const {
    std::vector<MenuEntry> entries;
    entries.reserve(menu_->items.size());
    for (const MenuItemControl* item : menu_->items) {
        entries.push_back({item->caption, item->disabled, item->hidden});
    }
    return entries;
}

bool StatusItem::clicked(int id) const {
    const auto index = MenuEntryIndex(id, menu_->items.size());
    if (!index) {
        return false;
    }
    const MenuItemControl* item = menu_->items[*index];
    if (MenuEntryChoosable({item->caption, item->disabled, item->hidden})) {
        queue([chosen = actions_.chosen, name = item->objectName()] { chosen(name); });
    }
    return true;
}

// Run by the application, not by the item: an action may end the window and
// with it the icon and this item.
void StatusItem::queue(std::function<void()> action) {
    if (action) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action),
                                  Qt::QueuedConnection);
    }
}

// One icon at a time: ours only while Qt's has no XEmbed tray to be in.
void StatusItem::reconsider() {
    const bool wanted = icon_->isVisible() && watcherPresent_ && !XEmbedTrayRuns();
    if (wanted && !exported_) {
        exportItem();
    } else if (!wanted && exported_) {
        withdraw();
    }
}

void StatusItem::exportItem() {
    exported_ = true;
    const int exportNumber = ++exports_;
    if (pixmaps_.isEmpty()) {
        pixmaps_ = pixmapsOf(icon_->icon());
    }
    itemObject_ = new QObject(this);
    new ItemAdaptor(itemObject_, this);
    auto* menuObject = new Exported(this);
    menuObject_ = menuObject;
    menuAdaptor_ = new MenuAdaptor(menuObject, this);
    bus().registerObject(kItemPath, itemObject_, QDBusConnection::ExportAdaptors);
    bus().registerObject(kMenuPath, menuObject_, QDBusConnection::ExportAdaptors);

    QDBusMessage request = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                          QStringLiteral("RequestName"));
    request << busName_ << kDoNotQueue;
    auto* call = new QDBusPendingCallWatcher(bus().asyncCall(request), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, exportNumber] {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (exportNumber != exports_ || !exported_) {
            return;
        }
        if (reply.isError() || reply.value() != kPrimaryOwner) {
            qWarning("托盘图标无法取得总线名称 %s", qPrintable(busName_));
            return;
        }
        registerWithWatcher(kRegisterTries);
    });
}

void StatusItem::withdraw() {
    if (!exported_) {
        return;
    }
    exported_ = false;
    registered_ = false;
    hostPresent_ = false;
    bus().unregisterObject(kItemPath);
    bus().unregisterObject(kMenuPath);
    delete itemObject_;
    delete menuObject_;
    itemObject_ = nullptr;
    menuObject_ = nullptr;
    menuAdaptor_ = nullptr;
    // The watcher drops the item as its name goes.
    QDBusMessage release = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                          QStringLiteral("ReleaseName"));
    release << busName_;
    bus().send(release);
}

void StatusItem::registerWithWatcher(int triesLeft) {
    const int exportNumber = exports_;
    QDBusMessage message = QDBusMessage::createMethodCall(
        kStatusWatcherService, kStatusWatcherPath, kStatusWatcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    message << busName_;
    auto* call = new QDBusPendingCallWatcher(bus().asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, triesLeft, exportNumber] {
        call->deleteLater();
        if (exportNumber != exports_ || !exported_) {
            return;
        }
        const QDBusPendingReply<> reply = *call;
        if (!reply.isError()) {
            registered_ = true;
            askForHost();
            return;
        }
        // Gone, or not serving its object yet.
        if (watcherPresent_ && triesLeft > 0) {
            QTimer::singleShot(kRegisterRetryMs, this, [this, triesLeft, exportNumber] {
                if (exportNumber == exports_ && exported_ && !registered_) {
                    registerWithWatcher(triesLeft - 1);
                }
            });
        }
    });
}

void StatusItem::askForHost(int rechecks) {
    if (!registered_) {
        return;
    }
    const int exportNumber = exports_;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kStatusWatcherService, kStatusWatcherPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kStatusWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call = new QDBusPendingCallWatcher(bus().asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, exportNumber, rechecks] {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (exportNumber != exports_ || !registered_) {
            return;
        }
        hostPresent_ = !reply.isError() && reply.value().variant().toBool();
        if (hostPresent_ && rechecks > 0) {
            QTimer::singleShot(kRegisterRetryMs, this, [this, rechecks, exportNumber] {
                if (exportNumber == exports_) {
                    askForHost(rechecks - 1);
                }
            });
        }
    });
}

void StatusItem::menuItemChanged(std::size_t index) {
    ++revision_;
    if (menuAdaptor_ == nullptr) {
        return;
    }
    const std::vector<MenuEntry> entries = this->entries();
    const int id = MenuEntryId(index);
    emit menuAdaptor_->ItemsPropertiesUpdated({{id, MenuEntryProperties(entries.at(index))}}, {});
    emit menuAdaptor_->LayoutUpdated(revision_, kMenuRootId);
}

bool StatusItem::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE:
        if (reinterpret_cast<const xcb_client_message_event_t*>(event)->type == managerAtom_) {
            reconsiderSoon();
        }
        break;
    case XCB_DESTROY_NOTIFY:
        if (watcherPresent_) {
            reconsiderSoon();
        }
        break;
    default:
        break;
    }
    return false;
}

StatusItem* itemOf(const QSystemTrayIcon* icon) {
    return icon != nullptr ? icon->findChild<StatusItem*>(QString(), Qt::FindDirectChildrenOnly)
                           : nullptr;
}

} // namespace

void OfferToLateHosts(QSystemTrayIcon* icon, const MenuControl* menu, StatusItemActions actions) {
    if (icon == nullptr || menu == nullptr || itemOf(icon) != nullptr) {
        return;
    }
    new StatusItem(icon, menu, std::move(actions));
}

bool ShownByLateHost(const QSystemTrayIcon* icon) {
    const StatusItem* item = itemOf(icon);
    return item != nullptr && item->shown();
}

} // namespace melvaro::tray

#include "StatusItemDBus.moc"
