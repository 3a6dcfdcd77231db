// The tray icon on a StatusNotifierItem host, the tray of KDE Plasma, the
// AppIndicator extension of GNOME, XFCE, Cinnamon and waybar: a watcher and a
// real host (status-notifier-watcher, gtk-sni-tray-standalone) on the
// suite's own session bus, driven as a host drives an item, over D-Bus with
// busctl. The host shows the icon's menu itself, read from the item's
// DBusMenu: the seven items and their flags, kept as they change, and the
// items act when chosen there. A watcher that restarts while the window is
// in the tray gets the icon again.
#include "runtime/Controls.h"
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
#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace melvaro;
using namespace melvaro::shell;
using namespace melvaro::test::sni;

namespace {

const QString kRestore = QStringLiteral("回到Melvaro音乐");

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class TraySniTest : public QObject {
    Q_OBJECT

    QProcess watcher;
    QProcess host;
    std::unique_ptr<test::AppFixture> f;
    UrlRecorder urls;
    test::PointerEvents pointerEvents;

    Runtime& rt() { return f->rt(); }
    TrayControl* tray() { return qobject_cast<TrayControl*>(rt().Control(kMainWindow, mw::Tray)); }
    // The item's name once the program knows the host shows it (and so hides
    // to it on minimize) and the item answers with its seven rows.
    QString shownByHost() {
        return waitForShownItem([this] { return tray::ShownByLateHost(tray()); }, 7);
    }

    void startWatcher() {
        watcher.start(QStringLiteral("status-notifier-watcher"), {});
        QVERIFY(watcher.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(watcherRuns(), 20000);
    }

    void minimizeToTray() {
        QVERIFY(QTest::qWaitForWindowExposed(f->window(), 20000));
        auto* frame = f->find<skin::SkinFrame>(mw::Frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->minimizeButtonRect().center());
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->isVisible(), 20000);
    }
    void waitUntilShown() {
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->isVisible() && !f->window()->isMinimized(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->windowHandle()->isExposed(), 20000);
    }

private slots:
    void initTestCase() {
        QDesktopServices::setUrlHandler("http", &urls, "open");
        startWatcher();
        host.start(QStringLiteral("gtk-sni-tray-standalone"), {"--bottom"});
        QVERIFY(host.waitForStarted());
        // The item is made for a host from the first icon on, so the host is
        // there before the program starts.
        QTRY_VERIFY_WITH_TIMEOUT(watcherProperty("IsStatusNotifierHostRegistered").toBool(), 20000);
    }
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler("http");
        test::endProcess(host);
        test::endProcess(watcher);
    }
    void init() {
        f = std::make_unique<test::AppFixture>();
        QVERIFY(f->waitUntilReady());
        urls.urls.clear();
    }
    void cleanup() {
        test::modal::closeAll();
        f.reset();
    }

    void hostShowsTheMenuAndItsFlags() {
        const QString name = shownByHost();
        QVERIFY2(!name.isEmpty(), "the watcher never listed the icon");
        QList<MenuRow> rows = layout(name);
        QStringList labels;
        for (const MenuRow& row : rows) {
            labels << row.label;
            QVERIFY(row.visible);
        }
        QCOMPARE(labels, (QStringList{"Melvaro Music 3.2.5.0", "访问Melvaro音乐官网", kRestore, "-",
                                      "关于Melvaro音乐", "Melvaro音乐更新", "退出Melvaro音乐"}));
        QCOMPARE(enabledFlags(name), (QList<bool>{false, true, false, true, true, true, true}));

        // The restore item follows the window into the tray and back.
        minimizeToTray();
        QTRY_COMPARE_WITH_TIMEOUT(enabledFlags(name),
                                  (QList<bool>{false, true, true, true, true, true, true}), 20000);
        QVERIFY(callItem(name, "Activate"));
        waitUntilShown();
        QTRY_COMPARE_WITH_TIMEOUT(enabledFlags(name),
                                  (QList<bool>{false, true, false, true, true, true, true}), 20000);
    }

    // The host asks for the popup before any pointer event has reached the
    // program (the suite moves the pointer over none of its windows first):
    // an item clicked in one quick move still chooses.
    void contextMenuPopupChoosesWithThePointer() {
        QVERIFY2(pointerEvents.count() == 0, "a pointer event reached the program before");
        const QString name = shownByHost();
        QVERIFY(!name.isEmpty());
        QVERIFY(chooseInPopupAfterContextMenu(name, "访问Melvaro音乐官网"));
        QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 1, 20000);
    }

    // A host that draws no DBusMenu asks the program to show its menu: the
    // program's own popup opens once the call has returned.
    void contextMenuShowsThePopup() {
        const QString name = shownByHost();
        QVERIFY(!name.isEmpty());
        QCOMPARE(popupAfterContextMenu(name),
                 (QStringList{"Melvaro Music 3.2.5.0", "访问Melvaro音乐官网", kRestore, "-",
                              "关于Melvaro音乐", "Melvaro音乐更新", "退出Melvaro音乐"}));
    }

    void itemsChosenInTheHost_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("web site") << "访问Melvaro音乐官网";
        QTest::newRow("restore") << "回到Melvaro音乐";
        QTest::newRow("about") << "关于Melvaro音乐";
        QTest::newRow("exit") << "退出Melvaro音乐";
    }
    void itemsChosenInTheHost() {
        QFETCH(QString, caption);
        const QString name = shownByHost();
        QVERIFY(!name.isEmpty());
        minimizeToTray();
        QTRY_VERIFY_WITH_TIMEOUT(layout(name).value(2).enabled, 20000);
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
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(unloaded.size(), 1, 20000);
            QVERIFY(!rt().IsLoaded(kMainWindow));
        }
    }

    void watcherRestartedWhileInTheTray() {
        QVERIFY(!shownByHost().isEmpty());
        minimizeToTray();
        test::endProcess(watcher);
        QTRY_VERIFY_WITH_TIMEOUT(!watcherRuns(), 20000);
        startWatcher();
        QVERIFY2(!waitForListedItem().isEmpty(), "the restarted watcher never listed the icon");
        // The restarted watcher may still list a connection of ours that has
        // just closed, until it hears the name went: ask until the listed
        // item answers with its menu.
        QString name;
        QTRY_COMPARE_WITH_TIMEOUT(layout(name = listedItem()).size(), 7, 20000);
        QVERIFY(callItem(name, "Activate"));
        waitUntilShown();
    }
};

MELVARO_TEST_MAIN(TraySniTest)
#include "tst_tray_sni.moc"
