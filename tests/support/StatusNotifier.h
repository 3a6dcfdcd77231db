#pragma once

// A StatusNotifierItem host's view of the program's icon, asked over the
// suite's own session bus with busctl, as a host asks: the watcher's list of
// items, an item's properties and its DBusMenu.
#include "support/Processes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <functional>

namespace melvaro::test::sni {

inline const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
inline const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// One busctl call on the session bus; its reply as JSON.
inline QJsonValue busctl(const QStringList& args) {
    const ProcessResult r =
        runProcess(QStringLiteral("busctl"), QStringList{"--user", "--json=short"} + args);
    if (!r.succeeded()) {
        qWarning("busctl %s: %s", qPrintable(args.join(' ')), qPrintable(r.describe()));
        return {};
    }
    return QJsonDocument::fromJson(r.output).object().value(QStringLiteral("data"));
}

inline bool watcherRuns() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher);
}

inline QJsonValue watcherProperty(const QString& name) {
    return busctl({"get-property", kWatcher, "/StatusNotifierWatcher", kWatcher, name});
}

// The bus name of this process's item, once the watcher lists it.
inline QString listedItem() {
    if (!watcherRuns()) {
        return {};
    }
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (const QJsonValue& v : watcherProperty("RegisteredStatusNotifierItems").toArray()) {
        const QString listed = v.toString().section(QLatin1Char('/'), 0, 0);
        if (bus->servicePid(listed).value() == QCoreApplication::applicationPid()) {
            return listed;
        }
    }
    return {};
}

inline QString waitForListedItem(int timeoutMs = 20000) {
    QString name;
    (void)QTest::qWaitFor(
        [&] {
            name = listedItem();
            return !name.isEmpty();
        },
        timeoutMs);
    return name;
}

inline QString menuPath(const QString& item) {
    const QString path =
        busctl({"get-property", item, "/StatusNotifierItem", kItemInterface, "Menu"}).toString();
    return path == QStringLiteral("/NO_DBUSMENU") ? QString() : path;
}

struct MenuRow {
    int id = 0;
    QString label; // "-" for a separator
    bool enabled = true;
    bool visible = true;
};

// The menu as the host reads it: the top level of GetLayout.
inline QList<MenuRow> layout(const QString& item) {
    const QString path = item.isEmpty() ? QString() : menuPath(item);
    if (path.isEmpty()) {
        return {};
    }
    const QJsonArray reply =
        busctl({"call", "--", item, path, kMenuInterface, "GetLayout", "iias", "0", "-1", "0"})
            .toArray();
    QList<MenuRow> rows;
    for (const QJsonValue& child : reply.at(1).toArray().at(2).toArray()) {
        const QJsonArray node = child.toObject().value("data").toArray();
        const QJsonObject props = node.at(1).toObject();
        const auto prop = [&](const char* key) {
            return props.value(QLatin1String(key)).toObject().value("data");
        };
        MenuRow row;
        row.id = node.at(0).toInt();
        row.label = prop("type").toString() == QStringLiteral("separator")
                        ? QStringLiteral("-")
                        : prop("label").toString();
        row.enabled = prop("enabled").toBool(true);
        row.visible = prop("visible").toBool(true);
        rows << row;
    }
    return rows;
}

// The item's name once the program says a host shows it (it then hides to
// it on minimize) and the item answers with a menu of `rows` rows; empty when
// not within the deadline. A name the watcher lists may still be an item the
// process had before.
inline QString waitForShownItem(const std::function<bool()>& programSaysShown, int rows,
                                int timeoutMs = 20000) {
    QString name;
    (void)QTest::qWaitFor(
        [&] {
            name = listedItem();
            return programSaysShown() && layout(name).size() == rows;
        },
        timeoutMs);
    return programSaysShown() ? name : QString();
}

inline QStringList labels(const QList<MenuRow>& rows) {
    QStringList l;
    for (const MenuRow& row : rows) {
        l << row.label;
    }
    return l;
}

inline QList<bool> enabledFlags(const QString& item) {
    QList<bool> flags;
    for (const MenuRow& row : layout(item)) {
        flags << row.enabled;
    }
    return flags;
}

// Chooses a menu item the way a host does when the user clicks it. False
// when the menu has no such item.
inline bool choose(const QString& item, const QString& caption) {
    for (const MenuRow& row : layout(item)) {
        if (row.label == caption) {
            busctl({"call", "--expect-reply=false", "--", item, menuPath(item), kMenuInterface,
                    "Event", "isvu", QString::number(row.id), "clicked", "s", "", "0"});
            return true;
        }
    }
    return false;
}

// A host's call on the item ("Activate", "ContextMenu"), at a screen place.
inline bool callItem(const QString& item, const QString& method, int x = 0, int y = 0) {
    return runProcess(QStringLiteral("busctl"),
                      {"--user", "call", item, "/StatusNotifierItem", kItemInterface, method, "ii",
                       QString::number(x), QString::number(y)})
        .succeeded();
}

// Asks the item to show its menu, as a host that draws no DBusMenu (swaybar)
// does, with its click at `at` on the screen, and returns the captions of the
// popup the program opens once the call has returned ("-" for a separator),
// closing it; `shownAt` gets the popup's place on the screen. The popup runs
// its own loop, so a timer looks for it. Empty when none opened in time.
inline QStringList popupAfterContextMenu(const QString& item, QPoint at = {100, 100},
                                         QRect* shownAt = nullptr) {
    QStringList seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&seen, shownAt] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu != nullptr && menu->isVisible()) {
            for (const QAction* action : menu->actions()) {
                seen << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
            if (shownAt != nullptr) {
                *shownAt = menu->geometry();
            }
            menu->close();
        }
    });
    poll.start(50);
    if (!callItem(item, QStringLiteral("ContextMenu"), at.x(), at.y())) {
        return {};
    }
    if (!QTest::qWaitFor([&seen] { return !seen.isEmpty(); }, 20000) ||
        !QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 20000)) {
        return {};
    }
    return seen;
}

// Asks the item to show its menu as popupAfterContextMenu does, and chooses
// `caption` in the popup the program opens with a click of the pointer, by
// the X server: the pointer goes onto the item in one move, as a quick hand
// or a tap puts it there. False when no popup with such an item opened in
// time, or it stayed open.
inline bool chooseInPopupAfterContextMenu(const QString& item, const QString& caption) {
    bool clicked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (clicked || menu == nullptr || !menu->isVisible()) {
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == caption) {
                clicked = true;
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
                QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QString::number(at.x()),
                                   QString::number(at.y()), QStringLiteral("click"),
                                   QStringLiteral("1")});
                return;
            }
        }
    });
    poll.start(50);
    if (!callItem(item, QStringLiteral("ContextMenu"), 100, 100)) {
        return false;
    }
    return QTest::qWaitFor([&clicked] { return clicked; }, 20000) &&
           QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 20000);
}

} // namespace melvaro::test::sni
