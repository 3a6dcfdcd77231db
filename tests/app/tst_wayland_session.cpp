// The program as installed, in a real Wayland session: headless sway with
// Xwayland (tests/support/sway-session.sh). What the compositor made of each
// window is read from sway's tree: which protocol it speaks (xwayland or
// xdg_shell), its title, whether it floats and its size. Clicks come from a
// virtual pointer of the compositor's (melvaro_wayland_pointer); the tray,
// where a case wants one, is swaybar's StatusNotifierItem host.
#include "support/Processes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>

using melvaro::test::endProcess;
using melvaro::test::hasRenderer;
using melvaro::test::runProcess;

namespace {

const QString kMainTitle = QStringLiteral("Melvaro音乐 V3.2");
constexpr QSize kMainSize(810, 616);
// The start-up notice of a native Wayland session.
const QByteArray kNativeNotice = QStringLiteral("在原生 Wayland 会话中").toUtf8();
constexpr int kWaitMs = 60000;

// Places in the main window, from its top left corner.
constexpr QPoint kMinimizeButton(756, 13);
constexpr QPoint kControlBarButton(450, 48);
constexpr QPoint kSnapshotButton(136, 155);
constexpr QPoint kCaptureHelpButton(486, 155);

// A window as sway keeps it.
struct View {
    QString title;
    QString shell; // "xwayland" or "xdg_shell"
    bool floating = false;
    bool visible = false;
    qint64 pid = 0;
    QRect rect;
    bool focused = false;
};

void collect(const QJsonObject& node, bool floating, QList<View>& views, QRect& output) {
    const QString type = node.value(QStringLiteral("type")).toString();
    const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
    const QRect rect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                     r.value(QStringLiteral("width")).toInt(),
                     r.value(QStringLiteral("height")).toInt());
    if (type == QStringLiteral("output") &&
        !node.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("__"))) {
        output = rect;
    }
    if (node.contains(QStringLiteral("shell"))) {
        views.append({node.value(QStringLiteral("name")).toString(),
                      node.value(QStringLiteral("shell")).toString(), floating,
                      node.value(QStringLiteral("visible")).toBool(),
                      node.value(QStringLiteral("pid")).toInteger(), rect,
                      node.value(QStringLiteral("focused")).toBool()});
    }
    for (const QJsonValue child : node.value(QStringLiteral("nodes")).toArray()) {
        collect(child.toObject(), false, views, output);
    }
    for (const QJsonValue child : node.value(QStringLiteral("floating_nodes")).toArray()) {
        collect(child.toObject(), true, views, output);
    }
}

// Sway's windows, and the output's place and size.
struct Tree {
    QList<View> views;
    QRect output;

    std::optional<View> find(const QString& title) const {
        for (const View& v : views) {
            if (v.title == title) {
                return v;
            }
        }
        return std::nullopt;
    }
};

Tree readTree() {
    Tree tree;
    const melvaro::test::ProcessResult r =
        runProcess(QStringLiteral("swaymsg"),
                   {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (r.succeeded()) {
        collect(QJsonDocument::fromJson(r.output).object(), false, tree.views, tree.output);
    }
    return tree;
}

// The window once sway shows it, or none after the deadline.
std::optional<View> waitForView(const QString& title) {
    std::optional<View> view;
    const bool shown = QTest::qWaitFor(
        [&] {
            view = readTree().find(title);
            return view.has_value() && view->visible;
        },
        kWaitMs);
    return shown ? view : std::nullopt;
}

bool waitUntilGone(const QString& title) {
    return QTest::qWaitFor([&] { return !readTree().find(title).has_value(); }, kWaitMs);
}

// The parent of a process, 0 when it cannot be read.

// The compositor's pointer: each click is handled by sway when click()
// returns.
class Pointer {
public:
    bool start() {
        p_.start(QStringLiteral(WAYLAND_POINTER_EXE), {});
        return p_.waitForStarted() && answer() == "ready";
    }
    bool click(QPoint at, bool right = false) {
        const QRect output = readTree().output;
        p_.write(QStringLiteral("click %1 %2 %3 %4 %5\n")
                     .arg(at.x())
                     .arg(at.y())
                     .arg(output.width())
                     .arg(output.height())
                     .arg(right ? QStringLiteral("right") : QStringLiteral("left"))
                     .toUtf8());
        return answer() == "ok";
    }
    // A place in a window, from its top left corner where sway has it now:
    // sway moves a floating window when a bar takes or gives back room.
    bool clickIn(const QString& title, QPoint place) {
        const std::optional<View> view = readTree().find(title);
        return view.has_value() && click(view->rect.topLeft() + place);
    }
    // Ends at the end of its input.
    void stop() {
        p_.closeWriteChannel();
        if (!melvaro::test::ended(p_)) {
            endProcess(p_);
        }
    }

private:
    QByteArray answer() {
        const bool answered = QTest::qWaitFor(
            [&] { return p_.canReadLine() || p_.state() != QProcess::Running; }, kWaitMs);
        return answered ? p_.readLine().trimmed() : QByteArray();
    }

    QProcess p_;
};

// The program, with a home and profile of its own.
class Program {
public:
    // withoutXwayland: a session that has no Xwayland (no DISPLAY).
    explicit Program(bool nativeWayland, bool withoutXwayland = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (nativeWayland) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        }
        if (withoutXwayland) {
            env.remove(QStringLiteral("DISPLAY"));
        }
        const QString root = home_.path();
        env.insert(QStringLiteral("HOME"), root);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = root + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(dir);
            env.insert(QLatin1String(name), dir);
        }
        p_.setProcessEnvironment(env);
    }
    ~Program() {
        end();
        if (!installed_.isEmpty()) {
            // Writable again, or the home could not be removed.
            QFile::setPermissions(installed_,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString cacheHome() const { return home_.path() + QStringLiteral("/XDG_CACHE_HOME"); }
    // Runs a copy in a folder the user cannot write, as an installed copy
    // is: a build tree the user owns is a portable copy's folder, where the
    // tools are written beside the program instead of into the cache.
    bool installCopy() {
        const QString dir = home_.path() + QStringLiteral("/installed");
        exe_ = dir + QStringLiteral("/melvaro");
        installed_ = dir;
        return QDir().mkpath(dir) && QFile::copy(QStringLiteral(MELVARO_EXE), exe_) &&
               QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    }
    bool start() {
        p_.start(exe_, {});
        return p_.waitForStarted();
    }
    bool running() const { return p_.state() == QProcess::Running; }
    qint64 pid() const { return p_.processId(); }
    // Ends it as a logout does; true when it ended in order.
    bool end() {
        endProcess(p_);
        errors_ += p_.readAllStandardError();
        return p_.exitStatus() == QProcess::NormalExit && p_.exitCode() == 0;
    }
    QByteArray errors() {
        errors_ += p_.readAllStandardError();
        return errors_;
    }

private:
    QTemporaryDir home_;
    QString exe_ = QStringLiteral(MELVARO_EXE);
    QString installed_;
    QProcess p_;
    QByteArray errors_;
};

// swaybar, the session's StatusNotifierItem host and watcher.
class Tray {
public:
    // Once swaybar serves as the session's watcher and host, as a bar started
    // with the session does before any program.
    bool start() {
        p_.start(QStringLiteral("swaybar"), {QStringLiteral("-b"), QStringLiteral("tray")});
        return p_.waitForStarted() &&
               QTest::qWaitFor(
                   [] {
                       return watcher(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
                   },
                   kWaitMs);
    }
    ~Tray() { endProcess(p_); }
    // A property of the session's StatusNotifierItem watcher.
    static QVariant watcher(const QString& property) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"),
            QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << property;
        const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }
    // The items the watcher lists.
    static QStringList items() {
        return watcher(QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
    }
    // The icon: swaybar's tray ends the bar on its right, a square as high as
    // the bar.
    static QPoint icon(const QRect& output) { return {output.right() - 10, output.top() + 10}; }

private:
    QProcess p_;
};

bool screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    const bool taken =
        runProcess(QStringLiteral("grim"), {path}).succeeded() && QFileInfo(path).size() > 0;
    if (taken) {
        qInfo("screenshot: %s", qPrintable(path));
    }
    return taken;
}

// Where Xwayland has a window of that title: its top left corner, from the
// X server itself (a window that bypasses the window manager is not in
// sway's tree).
std::optional<QPoint> x11Position(const QString& title) {
    const melvaro::test::ProcessResult r =
        runProcess(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    if (!r.succeeded()) {
        return std::nullopt;
    }
    std::optional<int> x;
    std::optional<int> y;
    for (const QByteArray& line : r.output.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith("Absolute upper-left X:")) {
            x = t.mid(t.indexOf(':') + 1).trimmed().toInt();
        } else if (t.startsWith("Absolute upper-left Y:")) {
            y = t.mid(t.indexOf(':') + 1).trimmed().toInt();
        } else if (t.startsWith("Map State:") && !t.contains("IsViewable")) {
            return std::nullopt;
        }
    }
    return x && y ? std::optional<QPoint>(QPoint(*x, *y)) : std::nullopt;
}

// The program's visible X windows other than the main window, as the X
// server has them (a popup bypasses the window manager).
QList<QRect> x11Popups(qint64 pid) {
    QList<QRect> found;
    const melvaro::test::ProcessResult ids = runProcess(
        QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(pid)});
    for (const QByteArray& id : ids.output.split('\n')) {
        if (id.trimmed().isEmpty()) {
            continue;
        }
        const melvaro::test::ProcessResult r = runProcess(
            QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(id.trimmed())});
        QMap<QByteArray, int> values;
        for (const QByteArray& line : r.output.split('\n')) {
            const QByteArray t = line.trimmed();
            for (const char* key :
                 {"Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"}) {
                if (t.startsWith(QByteArray(QByteArray(key) + ':'))) {
                    values[key] = t.mid(t.indexOf(':') + 1).trimmed().toInt();
                }
            }
        }
        const QRect rect(values.value("Absolute upper-left X"),
                         values.value("Absolute upper-left Y"), values.value("Width"),
                         values.value("Height"));
        if (r.succeeded() && rect.isValid() && rect.size() != kMainSize) {
            found << rect;
        }
    }
    return found;
}

// What the compositor shows in that part of the output.
QImage grabOutput(const QRect& area) {
    const QString path = QDir::temp().filePath(QStringLiteral("melvaro-wayland-grab.png"));
    const bool taken = runProcess(QStringLiteral("grim"), {path}).succeeded();
    const QImage image = taken ? QImage(path).copy(area) : QImage();
    QFile::remove(path);
    return image;
}

// No window of the program covers the whole output: every one floats with a
// size of its own.
QString fullScreenWindows(qint64 pid) {
    const Tree tree = readTree();
    QStringList found;
    for (const View& v : tree.views) {
        if (v.pid == pid && (!v.floating || v.rect.size() == tree.output.size())) {
            found << QStringLiteral("%1 (%2x%3%4)")
                         .arg(v.title)
                         .arg(v.rect.width())
                         .arg(v.rect.height())
                         .arg(v.floating ? QString() : QStringLiteral(", tiled"));
        }
    }
    return found.join(QStringLiteral(", "));
}

} // namespace

class WaylandSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariable("MELVARO_SWAY") == QStringLiteral("root")) {
            QSKIP("sway does not run as root: this suite runs as an ordinary user (as CI does)");
        }
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                     !qEnvironmentVariableIsEmpty("DISPLAY") &&
                     !qEnvironmentVariableIsEmpty("SWAYSOCK"),
                 "not inside sway-session.sh");
        // Before the program starts: a seat that gains a pointer later is
        // offered to clients only after their first clicks are lost.
        QVERIFY2(pointer_.start(), "the compositor gave no virtual pointer");
    }

    void cleanupTestCase() { pointer_.stop(); }

    // A Wayland desktop with Xwayland, as users have it: the program runs
    // on X11, skinned, at its own size, and says nothing about Wayland.
    void xwaylandByDefault() {
        Program melvaro(false);
        QVERIFY(melvaro.start());
        const std::optional<View> main = waitForView(kMainTitle);
        QVERIFY2(main.has_value(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.pid()), kWaitMs);
        QCOMPARE(main->shell, QStringLiteral("xwayland"));
        QVERIFY(main->floating);
        QCOMPARE(main->rect.size(), kMainSize);
        QVERIFY(screenshot(QStringLiteral("wayland-session-xwayland.png")));
        QVERIFY(melvaro.end());
        QVERIFY2(!melvaro.errors().contains(kNativeNotice), melvaro.errors().constData());
    }

    void trayMenuAtTheIconOnXwayland_data() {
        QTest::addColumn<bool>("trayFirst");
        QTest::newRow("swaybar before the program") << true;
        QTest::newRow("swaybar after the program") << false;
    }

    // swaybar's tray asks the item for its menu with the icon's place (a
    // right click on the icon calls ContextMenu, and so does this test, over
    // D-Bus): on Xwayland the popup hangs from that place, not from where the
    // pointer was last seen over an X window.
    void trayMenuAtTheIconOnXwayland() {
        QFETCH(bool, trayFirst);
        Tray tray;
        if (trayFirst) {
            QVERIFY(tray.start());
        }
        Program melvaro(false);
        QVERIFY(melvaro.start());
        QVERIFY2(waitForView(kMainTitle).has_value(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.pid()), kWaitMs);
        if (!trayFirst) {
            QVERIFY(tray.start());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Tray::items().isEmpty(), kWaitMs);
        const QString item = Tray::items().constFirst().section(QLatin1Char('/'), 0, 0);
        const QPoint icon = Tray::icon(readTree().output);
        QDBusMessage call = QDBusMessage::createMethodCall(
            item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"));
        call << icon.x() << icon.y();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QList<QRect> popups;
        QTRY_VERIFY_WITH_TIMEOUT((popups = x11Popups(melvaro.pid())).size() == 1, kWaitMs);
        QVERIFY(screenshot(trayFirst ? QStringLiteral("wayland-session-tray-menu.png")
                                     : QStringLiteral("wayland-session-tray-menu-later.png")));
        QCOMPARE(popups.constFirst().topRight(), icon - QPoint(6, 5));
        QVERIFY(melvaro.end());
    }

    // On sway's Xwayland, which centres every X11 window and raises the one
    // clicked: the control bar opens at the middle of the output's top
    // edge, and a click into the main window, which it overlaps, leaves it
    // above.
    // Forced native, swaybar asks for the menu while the main window is shown
    // and before the program had any pointer input: no popup can hang from
    // the window then, and no menu becomes a window of its own.
    void nativeTrayMenuNeverAWindow() {
        Tray tray;
        QVERIFY(tray.start());
        Program melvaro(true);
        QVERIFY(melvaro.start());
        QVERIFY2(waitForView(kMainTitle).has_value(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.pid()), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!Tray::items().isEmpty(), kWaitMs);
        const QString item = Tray::items().constFirst().section(QLatin1Char('/'), 0, 0);
        const QPoint icon = Tray::icon(readTree().output);
        QDBusMessage call = QDBusMessage::createMethodCall(
            item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"));
        call << icon.x() << icon.y();
        QCOMPARE(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
        // The program has handled the request once it answers a click made
        // after it: the control bar opens.
        QVERIFY(pointer_.clickIn(kMainTitle, kControlBarButton));
        QVERIFY(waitForView(QStringLiteral("Melvaro Music TaskBar")).has_value());
        QStringList windows;
        for (const View& v : readTree().views) {
            if (v.pid == melvaro.pid()) {
                windows << v.title;
            }
        }
        windows.sort();
        QCOMPARE(windows, (QStringList{QStringLiteral("Melvaro Music TaskBar"), kMainTitle}));
        QVERIFY(melvaro.end());
    }

    void controlBarOnXwayland() {
        Program melvaro(false);
        QVERIFY(melvaro.start());
        QVERIFY2(waitForView(kMainTitle).has_value(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.pid()), kWaitMs);
        QVERIFY(pointer_.clickIn(kMainTitle, kControlBarButton));
        const QString bar = QStringLiteral("Melvaro Music TaskBar");
        std::optional<QPoint> at;
        QTRY_VERIFY_WITH_TIMEOUT((at = x11Position(bar)).has_value(), kWaitMs);
        const Tree tree = readTree();
        QCOMPARE(*at, QPoint(tree.output.left() + tree.output.width() / 2, tree.output.top()));
        const std::optional<View> main = tree.find(kMainTitle);
        QVERIFY(main.has_value());
        // Below the bar's controls, where the bar covers the main window,
        // and right of the pointer left on the console button (the grabs
        // show the pointer).
        const int pointerX = main->rect.left() + kControlBarButton.x();
        QRect overlap = QRect(*at + QPoint(10, 100), QSize(360, 45)).intersected(main->rect);
        overlap.setLeft(std::max(overlap.left(), pointerX + 40));
        QVERIFY2(overlap.height() > 20 && overlap.width() > 100,
                 "the bar does not overlap the main window");
        // Once the bar is drawn: two grabs in a row alike.
        QImage before;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage last = before;
                before = grabOutput(overlap);
                return !before.isNull() && before == last;
            }(),
            kWaitMs);
        QVERIFY(pointer_.clickIn(kMainTitle, QPoint(100, 400)));
        // The click was handled once sway has the main window focused.
        QTRY_VERIFY_WITH_TIMEOUT(readTree().find(kMainTitle).value_or(View()).focused, kWaitMs);
        QVERIFY(screenshot(QStringLiteral("wayland-session-control-bar.png")));
        const QImage after = grabOutput(overlap);
        if (after != before) {
            before.save(qEnvironmentVariable("MELVARO_SCREENSHOT_DIR") +
                        QStringLiteral("/bar-before.png"));
            after.save(qEnvironmentVariable("MELVARO_SCREENSHOT_DIR") +
                       QStringLiteral("/bar-after.png"));
        }
        QVERIFY2(after == before, "the main window came over the bar");
        QCOMPARE(x11Position(bar), at);
        QVERIFY(melvaro.end());
    }

    // Native Wayland in a session without Xwayland: the notice does not
    // send the user to an Xwayland that is not there.
    void noticeWithoutXwayland() {
        Program melvaro(true, true);
        QVERIFY(melvaro.start());
        QVERIFY2(waitForView(kMainTitle).has_value(), "the main window did not appear");
        QVERIFY(melvaro.end());
        const QByteArray errors = melvaro.errors();
        QCOMPARE(errors.count(kNativeNotice), 1);
        QVERIFY2(!errors.contains(QStringLiteral("经 Xwayland 运行").toUtf8()), errors.constData());
        QVERIFY2(errors.contains(QStringLiteral("没有 Xwayland").toUtf8()), errors.constData());
    }

    void nativeMinimize_data() {
        QTest::addColumn<bool>("withTray");
        QTest::newRow("no tray") << false;
        QTest::newRow("swaybar's tray") << true;
    }

    // Native Wayland forced: the window speaks xdg_shell, the notice of what
    // the compositor decides comes once, and the skinned minimize button
    // never loses the window. Sway has no minimized state: with a tray the
    // window goes there and comes back with a click on the icon; without one
    // it stays on the screen and answers.
    void nativeMinimize() {
        QFETCH(bool, withTray);
        Tray tray;
        if (withTray) {
            QVERIFY(tray.start());
        }
        Program melvaro(true);
        QVERIFY(melvaro.start());
        const std::optional<View> main = waitForView(kMainTitle);
        QVERIFY2(main.has_value(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.pid()), kWaitMs);
        QCOMPARE(main->shell, QStringLiteral("xdg_shell"));
        QCOMPARE(main->rect.size(), kMainSize);
        if (withTray) {
            QTRY_VERIFY_WITH_TIMEOUT(!Tray::items().isEmpty(), kWaitMs);
        }

        QVERIFY(pointer_.clickIn(kMainTitle, kMinimizeButton));
        if (withTray) {
            QVERIFY2(waitUntilGone(kMainTitle),
                     qPrintable(QStringLiteral("minimize did not hide the window to the tray "
                                               "(items: %1; errors: %2)")
                                    .arg(Tray::items().join(QLatin1Char(' ')),
                                         QString::fromUtf8(melvaro.errors()))));
            QVERIFY(melvaro.running());
            // A right click, where swaybar asks the item for its menu: no
            // window of the program fills the screen.
            const QRect output = readTree().output;
            QVERIFY(pointer_.click(Tray::icon(output), true));
            QVERIFY(pointer_.click(Tray::icon(output)));
            QVERIFY2(waitForView(kMainTitle).has_value(), "a click on the icon did not restore");
            const QString full = fullScreenWindows(melvaro.pid());
            QVERIFY2(full.isEmpty(), qPrintable(full));
        } else {
            // The click was handled once the next one is: the control bar
            // opens from the main window, which is still there.
            QVERIFY(pointer_.clickIn(kMainTitle, kControlBarButton));
            QVERIFY2(waitForView(QStringLiteral("Melvaro Music TaskBar")).has_value(),
                     "the main window no longer answers after minimize");
            QVERIFY(readTree().find(kMainTitle).has_value());
        }
        QVERIFY(screenshot(withTray ? QStringLiteral("wayland-session-native-restored.png")
                                    : QStringLiteral("wayland-session-native.png")));
        QVERIFY2(melvaro.running(), "the program ended");
        QVERIFY2(melvaro.end(), "the program did not end in order");
        const QByteArray errors = melvaro.errors();
        QCOMPARE(errors.count(kNativeNotice), 1);
        QVERIFY(errors.contains(QStringLiteral("经 Xwayland 运行").toUtf8()));
        // What the compositor decides instead of the program.
        for (const QString& feature :
             {QStringLiteral("窗口位置"), QStringLiteral("窗口置顶"), QStringLiteral("透明度")}) {
            QVERIFY2(errors.contains(feature.toUtf8()), qPrintable(feature));
        }
    }

    void ownSizeOnNativeWayland_data() {
        QTest::addColumn<QPoint>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size"); // empty: any smaller than the output
        QTest::newRow("control bar")
            << kControlBarButton << QStringLiteral("Melvaro Music TaskBar") << QSize(380, 150);
        // The tool cannot be written: its cache folder is a file.
        QTest::newRow("message box")
            << kSnapshotButton << QStringLiteral("SnapShot.exe") << QSize();
        QTest::newRow("skinned message box")
            << kCaptureHelpButton << QStringLiteral("截图工具种类说明") << QSize();
    }

    // Sway tiles a window that can be resized and has no parent, over the
    // whole output: each of the program's windows keeps a size of its own.
    void ownSizeOnNativeWayland() {
        QFETCH(QPoint, button);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        Program melvaro(true);
        QVERIFY(melvaro.installCopy());
        QFile blocker(melvaro.cacheHome() + QStringLiteral("/melvaro"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(melvaro.start());
        const std::optional<View> main = waitForView(kMainTitle);
        QVERIFY2(main.has_value(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.pid()), kWaitMs);
        QVERIFY(pointer_.clickIn(kMainTitle, button));
        const std::optional<View> window = waitForView(title);
        QVERIFY2(window.has_value(), "the window did not appear");
        QCOMPARE(window->shell, QStringLiteral("xdg_shell"));
        const QString full = fullScreenWindows(melvaro.pid());
        QVERIFY2(full.isEmpty(), qPrintable(full));
        if (size.isValid()) {
            QCOMPARE(window->rect.size(), size);
        }
        QVERIFY(screenshot(QStringLiteral("wayland-session-native-%1.png")
                               .arg(QString::fromUtf8(QTest::currentDataTag())
                                        .replace(QLatin1Char(' '), QLatin1Char('-')))));
        QVERIFY(melvaro.end());
    }

private:
    Pointer pointer_;
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "tst_wayland_session.moc"
