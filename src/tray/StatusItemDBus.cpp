#include "tray/StatusItemDBus.h"

#include "runtime/Controls.h"
#include "shared/StatusMenu.h"
#include "shared/StatusWatcher.h"
#include "tray/StatusItemAdaptors.h"
#include "tray/WindowHints.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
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

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// A watcher that has just taken its name may not serve its object yet: it
// is asked every 200 ms for up to 10 s.
constexpr int kRegisterTries = 50;
constexpr int kRegisterRetryMs = 200;
// A name of its own for each icon of the process: a watcher still listing
// an icon that has gone does not take a new one for it.
int itemsMade = 0;
// RequestName: fail rather than wait in the queue; the reply for success.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;

// The one shared session connection of the process. The objects and the requested name must be on
// the same connection, or calls to the name would not reach the objects.
QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

// Renders the icon at each size it has, so that the host can pick the one nearest to its panel.
sni::IconPixmaps pixmapsOf(const QIcon& icon) {
    QList<QSize> sizes = icon.availableSizes();
    // Scalable icons may list no sizes of their own, so common panel sizes are drawn instead.
    if (sizes.isEmpty()) {
        sizes = {QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(48, 48)};
    }
    sni::IconPixmaps pixmaps;
    for (const QSize& size : sizes) {
        // The ratio 1.0 keeps the pixel count at the size asked for on a scaled screen too. ARGB32
        // has colours not multiplied by alpha, as the protocol expects.
        const QImage image =
            icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        // Nothing could be drawn at this size. If this holds for every size the list stays empty,
        // and the next export tries again.
        if (image.isNull()) {
            continue;
        }
        QByteArray argb;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            // Pixels are 32-bit numbers in the machine's byte order, while the wire wants alpha
            // first: 0xFF102030 goes out as FF 10 20 30. The span takes exactly the row's width,
            // so no padding gets in.
            argb += ArgbNetworkOrder(std::span(row, std::size_t(image.width())));
        }
        // The image's own size is sent, not the one asked for, since an icon may return a smaller
        // pixmap and the byte count must match.
        pixmaps.append({image.width(), image.height(), argb});
    }
    return pixmaps;
}

// Null without a GUI application or on a platform other than X11, Wayland for one. The constructor
// then leaves out the XEmbed part.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace

// --------------------------------------------------------------- the export

StatusItem::StatusItem(TrayControl* icon, const MenuControl* menu, StatusItemActions actions)
    : QObject(icon), icon_(icon), menu_(menu), actions_(std::move(actions)),
      busName_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++itemsMade)) {
    sni::registerTypes();
    reconsider_.setSingleShot(true);
    reconsider_.setInterval(0);
    connect(&reconsider_, &QTimer::timeout, this, &StatusItem::reconsider);
    connect(icon_, &TrayControl::shownChanged, this, &StatusItem::reconsiderSoon);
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
    // Releases the name and the objects while the members still exist. The base class then takes
    // the native filter out of the application by itself.
    withdraw();
}

// A fresh copy in menu order, so the position in the vector is the index that the ids are
// converted to.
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
    // A disabled or hidden item queues nothing but still counts as known: a host with an old
    // layout may click it, and that is no wrong id.
    if (MenuEntryChoosable({item->caption, item->disabled, item->hidden})) {
        // Holds copies of the function and the name, because the item may be gone when the
        // application runs it.
        queue([chosen = actions_.chosen, name = item->objectName()] { chosen(name); });
    }
    return true;
}

// Run by the application, not by the item: an action may end the window and
// with it the icon and this item.
void StatusItem::queue(std::function<void()> action) {
    // An action left empty is skipped here, so the callers of activate and contextMenu need no
    // test.
    if (action) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action),
                                  Qt::QueuedConnection);
    }
}

// One icon at a time: ours wherever Qt's is not in an XEmbed tray.
void StatusItem::reconsider() {
    const bool wanted =
        icon_->shown() && watcherPresent_ && (icon_->throughOwnItem() || !XEmbedTrayRuns());
    if (wanted && !exported_) {
        exportItem();
    } else if (!wanted && exported_) {
        withdraw();
    }
}

void StatusItem::exportItem() {
    exported_ = true;
    // Marks the replies of this export. If it is number 1 and is withdrawn and followed by number
    // 2, a late reply for 1 no longer matches and is dropped.
    const int exportNumber = ++exports_;
    if (pixmaps_.isEmpty()) {
        pixmaps_ = pixmapsOf(icon_->icon());
    }
    // A plain object is enough here, since the item's slots send no error replies; the menu's do
    // and need an Exported.
    itemObject_ = new QObject(this);
    new ItemAdaptor(itemObject_, this);
    auto* menuObject = new Exported(this);
    menuObject_ = menuObject;
    menuAdaptor_ = new MenuAdaptor(menuObject, this);
    // The objects go on the bus before the name is requested, because a host may read them as soon
    // as it learns the name.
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
        // Anything but primary ownership stops here, before the watcher is told a name that this
        // process does not hold.
        if (reply.isError() || reply.value() != kPrimaryOwner) {
            qWarning("托盘图标无法取得总线名称 %s", qPrintable(busName_));
            return;
        }
        registerWithWatcher(kRegisterTries);
    });
}

// May be called at any time; without an export it returns at once. The flags go first, so late
// replies find nothing to act on.
void StatusItem::withdraw() {
    if (!exported_) {
        return;
    }
    exported_ = false;
    registered_ = false;
    hostPresent_ = false;
    bus().unregisterObject(kItemPath);
    bus().unregisterObject(kMenuPath);
    // Taken off the bus above and only then deleted. The adaptors go with their objects, which is
    // why the pointer to the menu's adaptor is cleared too.
    delete itemObject_;
    delete menuObject_;
    itemObject_ = nullptr;
    menuObject_ = nullptr;
    menuAdaptor_ = nullptr;
    // The watcher drops the item as its name goes.
    QDBusMessage release = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                          QStringLiteral("ReleaseName"));
    release << busName_;
    // Sent without waiting for a reply, so this also suits the destructor.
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
    // Raised even while nothing is exported, so a host that reads the menu later gets a number it
    // has not seen.
    ++revision_;
    if (menuAdaptor_ == nullptr) {
        return;
    }
    const std::vector<MenuEntry> entries = this->entries();
    const int id = MenuEntryId(index);
    // Sends the changed item's properties with an empty list of removed ones. The second signal
    // gives the new revision for the root, so a host that keeps whole layouts fetches again.
    emit menuAdaptor_->ItemsPropertiesUpdated({{id, MenuEntryProperties(entries.at(index))}}, {});
    emit menuAdaptor_->LayoutUpdated(revision_, kMenuRootId);
}

bool StatusItem::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as a tray's MANAGER message is: 161 with
    // the bit removed is 33, the client message. Without the mask it would match no case.
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE:
        if (reinterpret_cast<const xcb_client_message_event_t*>(event)->type == managerAtom_) {
            reconsiderSoon();
        }
        break;
    case XCB_DESTROY_NOTIFY:
        // Windows are destroyed often, and without a watcher no item is wanted, so the check is
        // left out then.
        if (watcherPresent_) {
            reconsiderSoon();
        }
        break;
    default:
        break;
    }
    // False lets Qt handle the event as well; it needs the same messages to follow the tray.
    return false;
}

namespace {

StatusItem* itemOf(const TrayControl* icon) {
    return icon != nullptr ? icon->findChild<StatusItem*>(QString(), Qt::FindDirectChildrenOnly)
                           : nullptr;
}

} // namespace

void OfferToLateHosts(TrayControl* icon, const MenuControl* menu, StatusItemActions actions) {
    if (icon == nullptr || menu == nullptr || itemOf(icon) != nullptr) {
        return;
    }
    new StatusItem(icon, menu, std::move(actions));
}

bool ShownByLateHost(const TrayControl* icon) {
    const StatusItem* item = itemOf(icon);
    return item != nullptr && item->shown();
}

} // namespace melvaro::tray
