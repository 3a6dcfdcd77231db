// A StatusNotifierItem host that starts after the program (a session whose
// panel comes up late): each test's program starts on a desktop with no tray
// at all, so Qt shows its icon the XEmbed way, and the test then starts a
// real watcher and host (status-notifier-watcher, gtk-sni-tray-standalone)
// and drives them as a host does, over D-Bus with busctl. The icon appears
// there with its menu and flags, the menu's items and the host's clicks act,
// the program's own popup chooses with the pointer, minimize hides to the
// host, a restarted watcher gets the icon back, and an XEmbed tray that
// starts as well is the only one to show it.
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinFrame.h"
#include "shell/MainForm.h"
#include "support/AppFixture.h"
#include "support/ModalDriver.h"
#include "support/Processes.h"
#include "support/StatusNotifier.h"
#include "support/TestMain.h"
#include "support/TrayIcons.h"
#include "tray/StatusItem.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace melvaro;
using namespace melvaro::shell;
using namespace melvaro::test::sni;

namespace {

const QString kRestore = QStringLiteral("回到Melvaro音乐");
const QStringList kCaptions{"Melvaro Music 3.2.5.0", "访问Melvaro音乐官网", kRestore,         "-",
                            "关于Melvaro音乐",       "Melvaro音乐更新",     "退出Melvaro音乐"};
const QList<bool> kShownFlags{false, true, false, true, true, true, true};
const QList<bool> kInTrayFlags{false, true, true, true, true, true, true};

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

QStringList visibleWindowsOf(const QProcess& p) {
    const test::ProcessResult r =
        test::runProcess(QStringLiteral("xdotool"),
                         {"search", "--onlyvisible", "--pid", QString::number(p.processId())});
    return r.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TraySniLaterTest : public QObject {
    Q_OBJECT

    QProcess watcher;
    QProcess host;
    QProcess trayer;
    std::unique_ptr<test::AppFixture> f;
    UrlRecorder urls;
    test::PointerEvents pointerEvents;

    Runtime& rt() { return f->rt(); }
    QSystemTrayIcon* tray() {
        return qobject_cast<QSystemTrayIcon*>(rt().Control(kMainWindow, mw::Tray));
    }

    void startWatcher() {
        watcher.start(QStringLiteral("status-notifier-watcher"), {});
        QVERIFY(watcher.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(watcherRuns(), 20000);
    }
    void startHosts() {
        if (host.state() != QProcess::NotRunning) {
            return;
        }
        if (!watcherRuns()) {
            startWatcher();
        }
        host.start(QStringLiteral("gtk-sni-tray-standalone"), {"--bottom"});
        QVERIFY(host.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(watcherProperty("IsStatusNotifierHostRegistered").toBool(), 20000);
    }
    void startTray() {
        trayer.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                "request", "--height", "24"});
        QVERIFY(trayer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(test::xembedTrayRuns(), 20000);
    }

    // The item's name once the program knows a host shows it (and so hides
    // to it on minimize) and the item answers with its menu.
    QString shownByHost() {
        QString name;
        (void)QTest::qWaitFor(
            [&] {
                name = listedItem();
                return tray::ShownByLateHost(tray()) && layout(name).size() == kCaptions.size();
            },
            20000);
        return tray::ShownByLateHost(tray()) ? name : QString();
    }

    void minimize() {
        QVERIFY(QTest::qWaitForWindowExposed(f->window(), 20000));
        auto* frame = f->find<skin::SkinFrame>(mw::Frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->minimizeButtonRect().center());
    }
    void minimizeToTray() {
        minimize();
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->isVisible(), 20000);
    }
    void waitUntilShown() {
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->isVisible() && !f->window()->isMinimized(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->windowHandle()->isExposed(), 20000);
    }

    // The host's own menu for the icon, opened with a right click on the
    // icon in its bar, and the screen with it saved.
    void screenshotOfTheHostsMenu() {
        const QStringList before = visibleWindowsOf(host);
        QVERIFY2(!before.isEmpty(), "the host shows no bar");
        const test::ProcessResult geometry = test::runProcess(
            QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", before.first()});
        QVERIFY2(geometry.succeeded(), qPrintable(geometry.describe()));
        QMap<QString, int> g;
        for (const QString& line : geometry.text().split(QLatin1Char('\n'))) {
            g.insert(line.section(QLatin1Char('='), 0, 0),
                     line.section(QLatin1Char('='), 1).toInt());
        }
        // The bar's only icon is its first, at the left end.
        const int x = g.value("X") + g.value("HEIGHT") / 2;
        const int y = g.value("Y") + g.value("HEIGHT") / 2;
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(x), QString::number(y),
                                               "click", "3"}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsOf(host).size() > before.size(), 20000);
        const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/tray-sni-later-menu.png");
        }
        QCOMPARE(QProcess::execute("xdotool", {"key", "Escape"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsOf(host).size(), before.size(), 20000);
    }

private slots:
    void initTestCase() {
        QDesktopServices::setUrlHandler("http", &urls, "open");
        QVERIFY2(!watcherRuns(), "the bus has a watcher of its own");
        QVERIFY2(!test::xembedTrayRuns(), "the display has a tray of its own");
    }
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler("http");
        test::endProcess(trayer);
        test::endProcess(host);
        test::endProcess(watcher);
    }
    // Each program makes its icon with no watcher running: Qt 6.4 decides
    // once, at the process's first icon, and 6.8 for each icon, whether Qt
    // shows it through a StatusNotifierItem of its own.
    void init() {
        QTRY_VERIFY_WITH_TIMEOUT(!watcherRuns(), 20000);
        f = std::make_unique<test::AppFixture>();
        QVERIFY(f->waitUntilReady());
        urls.urls.clear();
    }
    void cleanup() {
        test::modal::closeAll();
        f.reset();
        test::endProcess(trayer);
        test::endProcess(host);
        test::endProcess(watcher);
    }

    void hostStartsAfterTheProgram() {
        // No tray of any kind: an ordinary minimize, the window still there.
        minimize();
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->isMinimized(), 20000);
        // Qt counts the window minimized as it asks; the window manager
        // iconifies it when it gets to the request. Shown again before
        // then, the window would be iconified after it was shown.
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->windowHandle()->isExposed(), 20000);
        QCoreApplication::sendPostedEvents(&rt(), QEvent::MetaCall); // the queued size event
        QVERIFY(f->window()->isVisible());
        f->window()->showNormal();
        waitUntilShown();

        startHosts();
        const QString name = shownByHost();
        QVERIFY2(!name.isEmpty(), "no host shows the icon");
        QCOMPARE(busctl({"get-property", name, "/StatusNotifierItem", kItemInterface, "ToolTip"})
                     .toArray()
                     .at(2)
                     .toString(),
                 tray()->toolTip());
        const QJsonArray pixmaps =
            busctl({"get-property", name, "/StatusNotifierItem", kItemInterface, "IconPixmap"})
                .toArray();
        QVERIFY(!pixmaps.isEmpty());
        for (const QJsonValue& p : pixmaps) {
            const QJsonArray pixmap = p.toArray();
            QCOMPARE(pixmap.at(2).toArray().size(),
                     pixmap.at(0).toInt() * pixmap.at(1).toInt() * 4);
        }
        const QList<MenuRow> rows = layout(name);
        QCOMPARE(labels(rows), kCaptions);
        for (const MenuRow& row : rows) {
            QVERIFY(row.visible);
        }
        QCOMPARE(enabledFlags(name), kShownFlags);
        screenshotOfTheHostsMenu();

        // Minimize hides to the host now; the restore item follows.
        minimizeToTray();
        QTRY_COMPARE_WITH_TIMEOUT(enabledFlags(name), kInTrayFlags, 20000);
        QVERIFY(callItem(name, "Activate"));
        waitUntilShown();
        QTRY_COMPARE_WITH_TIMEOUT(enabledFlags(name), kShownFlags, 20000);
    }

    // What else hosts ask of the menu: some items' properties, one property,
    // and an id that names no item, which is an error and nothing more.
    void menuQuestions() {
        startHosts();
        const QString name = shownByHost();
        QVERIFY(!name.isEmpty());
        const QString path = menuPath(name);
        const QJsonArray group =
            busctl({"call", "--", name, path, kMenuInterface, "GetGroupProperties", "aias", "2",
                    "1", "3", "1", "enabled"})
                .toArray()
                .at(0)
                .toArray();
        QCOMPARE(group.size(), 2);
        for (const QJsonValue& item : group) {
            const QJsonArray pair = item.toArray();
            QVERIFY(pair.at(0).toInt() == 1 || pair.at(0).toInt() == 3);
            const QJsonObject properties = pair.at(1).toObject();
            QCOMPARE(properties.keys(), QStringList{"enabled"});
            QCOMPARE(properties.value("enabled").toObject().value("data").toBool(true), false);
        }
        QCOMPARE(
            busctl({"call", "--", name, path, kMenuInterface, "GetProperty", "is", "2", "label"})
                .toArray()
                .at(0)
                .toObject()
                .value("data")
                .toString(),
            kCaptions.at(1));
        const test::ProcessResult unknown = test::runProcess(
            QStringLiteral("busctl"), {"--user", "call", "--", name, path, kMenuInterface,
                                       "GetLayout", "iias", "99", "-1", "0"});
        QVERIFY(unknown.finished && !unknown.succeeded());
        QCOMPARE(layout(name).size(), kCaptions.size());
    }

    void itemsChosenInTheHost_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("web site") << "访问Melvaro音乐官网";
        QTest::newRow("restore") << "回到Melvaro音乐";
        QTest::newRow("about") << "关于Melvaro音乐";
        QTest::newRow("exit") << "退出Melvaro音乐";
        QTest::newRow("disabled title") << "Melvaro Music 3.2.5.0";
    }
    void itemsChosenInTheHost() {
        QFETCH(QString, caption);
        startHosts();
        const QString name = shownByHost();
        QVERIFY(!name.isEmpty());
        minimizeToTray();
        QTRY_COMPARE_WITH_TIMEOUT(enabledFlags(name), kInTrayFlags, 20000);
        QSignalSpy unloaded(&rt(), &Runtime::windowUnloaded);
        test::ModalDriver closer;
        QVERIFY(choose(name, caption));
        if (caption == "访问Melvaro音乐官网") {
            QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 1, 20000);
            QVERIFY(!f->window()->isVisible());
        } else if (caption == kRestore) {
            waitUntilShown();
            QVERIFY(rt().GetProperty(kMainWindow, kRestore, prop::Menu::Disabled).toBool());
        } else if (caption == "关于Melvaro音乐") {
            QVERIFY(closer.waitForBox(20000));
            QCOMPARE(closer.box().className, QStringLiteral("melvaro::skin::SkinMessageBox"));
        } else if (caption == "退出Melvaro音乐") {
            QTRY_COMPARE_WITH_TIMEOUT(unloaded.size(), 1, 20000);
            QVERIFY(!rt().IsLoaded(kMainWindow));
        } else {
            // A disabled item does nothing, as in the popup: the web site
            // chosen after it opens alone.
            QVERIFY(choose(name, "访问Melvaro音乐官网"));
            QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 1, 20000);
            QVERIFY(!f->window()->isVisible());
            QVERIFY(test::modal::openBoxes().isEmpty());
            QCOMPARE(unloaded.size(), 0);
        }
    }

    // The host asks for the popup before any pointer event has reached the
    // program (the suite moves the pointer over none of its windows first):
    // an item clicked in one quick move still chooses.
    void contextMenuPopupChoosesWithThePointer() {
        QVERIFY2(pointerEvents.count() == 0, "a pointer event reached the program before");
        startHosts();
        const QString name = shownByHost();
        QVERIFY(!name.isEmpty());
        QVERIFY(chooseInPopupAfterContextMenu(name, "访问Melvaro音乐官网"));
        QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 1, 20000);
    }

    // The host asks the program to show its menu itself: the call is
    // answered, and the program's own popup opens after it.
    void contextMenuShowsThePopup() {
        startHosts();
        const QString name = shownByHost();
        QVERIFY(!name.isEmpty());
        QCOMPARE(popupAfterContextMenu(name), kCaptions);
    }

    void watcherRestartedWhileInTheTray() {
        startHosts();
        QVERIFY(!shownByHost().isEmpty());
        minimizeToTray();
        test::endProcess(watcher);
        QTRY_VERIFY_WITH_TIMEOUT(!watcherRuns(), 20000);
        startWatcher();
        // The restarted watcher may list a name that has just gone until it
        // hears so: ask until the listed item answers with its menu.
        QString name;
        QTRY_COMPARE_WITH_TIMEOUT(layout(name = listedItem()).size(), 7, 20000);
        QVERIFY(callItem(name, "Activate"));
        waitUntilShown();
    }

    // A host that ends leaves minimize an ordinary minimize, though the
    // watcher does not say so; once it is back, minimize hides to it again.
    void hostRestarted() {
        startHosts();
        QVERIFY(!shownByHost().isEmpty());
        test::endProcess(host);
        QTRY_VERIFY_WITH_TIMEOUT(!tray::ShownByLateHost(tray()), 20000);
        minimize();
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->isMinimized(), 20000);
        // Qt counts the window minimized as it asks; the window manager
        // iconifies it when it gets to the request. Shown again before
        // then, the window would be iconified after it was shown.
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->windowHandle()->isExposed(), 20000);
        QCoreApplication::sendPostedEvents(&rt(), QEvent::MetaCall); // the queued size event
        QVERIFY(f->window()->isVisible());
        f->window()->showNormal();
        waitUntilShown();

        startHosts();
        const QString name = shownByHost();
        QVERIFY2(!name.isEmpty(), "the host that came back does not show the icon");
        minimizeToTray();
        QVERIFY(callItem(name, "Activate"));
        waitUntilShown();
    }

    // An XEmbed tray that starts as well shows the icon alone; once it ends,
    // the host shows it again.
    void xembedTrayStartsAsWell() {
        startHosts();
        QVERIFY(!shownByHost().isEmpty());
        startTray();
        QTRY_VERIFY_WITH_TIMEOUT(test::iconInTray(tray()) && listedItem().isEmpty(), 20000);
        minimizeToTray();
        QVERIFY(test::pointAtIcon(tray()));
        QVERIFY(test::clickAlone(1));
        waitUntilShown();

        test::endProcess(trayer);
        QTRY_VERIFY_WITH_TIMEOUT(!test::xembedTrayRuns(), 20000);
        const QString name = shownByHost();
        QVERIFY2(!name.isEmpty(), "the host never got the icon back");
        minimizeToTray();
        QVERIFY(callItem(name, "Activate"));
        waitUntilShown();
    }
};

MELVARO_TEST_MAIN(TraySniLaterTest)
#include "tst_tray_sni_later.moc"
