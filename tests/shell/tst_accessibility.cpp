// The program as a screen reader reads it: its accessible tree over the
// accessibility bus (at-spi2-core), read by python3-pyatspi in a process of
// its own, and the frame's minimize pressed over that bus.
#include "controlbar/ControlBarForm.h"
#include "runtime/PropertyIndex.h"
#include "support/AppFixture.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <map>
#include <optional>

using namespace melvaro;
using namespace melvaro::shell;

namespace {

// Before the QApplication is made: Qt connects to the accessibility bus when
// the desktop asks for it (a screen reader runs) or when told so.
const bool kBridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

const QString kMainTitle = QStringLiteral("Melvaro音乐 V3.2");
// An edit box: Qt has given its text both of these roles over the years.
constexpr const char* kEditRole = "text|entry";
// A push button: at-spi2-core 2.56 (Debian 13) reads Qt's as "button".
constexpr const char* kButtonRole = "push button|button";

struct Node {
    QString window;
    int depth = 0;
    QString role;
    QString name;
    QStringList states;
    bool showing() const { return states.contains(QStringLiteral("showing")); }
};

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;
    std::map<QString, std::vector<Node>> trees; // read once per page shown
    QString readerError;

    // Runs the reader and waits for it; the program answers the reader's
    // calls from its event loop meanwhile.
    std::optional<QByteArray> runReader(const QStringList& args) {
        QProcess reader;
        reader.setProcessChannelMode(QProcess::SeparateChannels);
        QSignalSpy done(&reader, &QProcess::finished);
        reader.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral(MELVARO_ATSPI_READER)} + args);
        if (!reader.waitForStarted(10000) || !done.wait(90000)) {
            reader.kill();
            reader.waitForFinished();
            readerError = QStringLiteral("the reader did not finish");
            return std::nullopt;
        }
        if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
            readerError = QStringLiteral("the reader ended with %1: %2")
                              .arg(reader.exitCode())
                              .arg(QString::fromUtf8(reader.readAllStandardError()));
            return std::nullopt;
        }
        return reader.readAllStandardOutput();
    }

    std::optional<std::vector<Node>> readTree() {
        const auto out = runReader({QStringLiteral("tree"), pid()});
        if (!out) {
            return std::nullopt;
        }
        std::vector<Node> nodes;
        for (const QByteArray& line : out->split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Node n;
            n.window = o.value(QStringLiteral("window")).toString();
            n.depth = o.value(QStringLiteral("depth")).toInt();
            n.role = o.value(QStringLiteral("role")).toString();
            n.name = o.value(QStringLiteral("name")).toString();
            for (const QJsonValue& s : o.value(QStringLiteral("states")).toArray()) {
                n.states << s.toString();
            }
            nodes.push_back(n);
        }
        return nodes;
    }

    static QString pid() { return QString::number(QCoreApplication::applicationPid()); }

    // Shows a page as the user does, with its navigation button.
    bool showPage(const QString& navButton, const QString& page) {
        f->find<QAbstractButton>(navButton)->click();
        return QTest::qWaitFor([&] { return f->find(page)->isVisible(); }, 10000);
    }

    const std::vector<Node>* treeOf(const QString& navButton, const QString& page) {
        const auto cached = trees.find(page);
        if (cached != trees.end()) {
            return &cached->second;
        }
        if (!showPage(navButton, page)) {
            readerError = QStringLiteral("the page did not show");
            return nullptr;
        }
        auto nodes = readTree();
        if (!nodes) {
            return nullptr;
        }
        return &(trees[page] = std::move(*nodes));
    }

    static QString listed(const std::vector<Node>& nodes, const QString& window) {
        QStringList lines;
        for (const Node& n : nodes) {
            if (n.window == window && n.showing()) {
                lines
                    << QStringLiteral("%1%2 \"%3\"").arg(QString(n.depth * 2, ' '), n.role, n.name);
            }
        }
        return lines.join(QLatin1Char('\n'));
    }

    // role: the role's name, or names a release may give it ("text|entry").
    static bool has(const std::vector<Node>& nodes, const QString& window, const QString& role,
                    const QString& name) {
        const QStringList roles = role.split(QLatin1Char('|'));
        return std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) {
            return n.window == window && roles.contains(n.role) && n.name == name && n.showing();
        });
    }

private slots:
    void initTestCase() {
        QVERIFY(kBridgeOn);
        f = std::make_unique<test::AppFixture>();
        QVERIFY(f->waitUntilReady());
    }
    void cleanupTestCase() { f.reset(); }

    // Every control of each page, as a reader names it and says what it is.
    void everyControlHasItsRoleAndName_data() {
        QTest::addColumn<QString>("navButton");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        const auto add = [](const char* nav, const QString& page, const char* role,
                            const QString& name) {
            QTest::newRow(qPrintable(page + QLatin1Char('/') + name))
                << QString::fromUtf8(nav) << page << QString::fromLatin1(role) << name;
        };
        const QString home = mw::HomePage;
        // The window and its top strip, on every page; here with the Home page.
        add("首页按钮", home, "frame", kMainTitle);
        add("首页按钮", home, "heading", kMainTitle);
        add("首页按钮", home, kButtonRole, QStringLiteral("最小化"));
        add("首页按钮", home, kButtonRole, QStringLiteral("关闭"));
        for (const char* nav : {"首页", "音乐窗", "编辑器", "设置", "帮助", "控制台", "歌词搜索"}) {
            add("首页按钮", home, kButtonRole, QString::fromUtf8(nav));
        }
        add("首页按钮", home, "label", kVersion);
        add("首页按钮", home, kEditRole, QStringLiteral("请输入想要搜索的歌名"));
        add("首页按钮", home, "panel", QStringLiteral("Melvaro音乐功能首页"));
        for (const char* label : {"默认工具", "音乐引擎", "系统工具"}) {
            add("首页按钮", home, "label", QString::fromUtf8(label));
        }
        for (const char* button :
             {"程序截图1", "程序截图2", "模块截图", "截图工具种类说明", "酷狗音乐网页版",
              "QQ音乐网页版1", "QQ音乐网页版2", "天天动听", "百度随心听", "本地音乐播放",
              "多米音乐", "酷我音乐", "音悦台MV", "豆瓣FM", "一听音乐", "屏幕键盘"}) {
            add("首页按钮", home, kButtonRole, QString::fromUtf8(button));
        }

        const QString settings = mw::SettingsPage;
        add("设置按钮", settings, "panel", QStringLiteral("设置页面"));
        add("设置按钮", settings, "label",
            QStringLiteral("亲爱的朋友你们好，感谢您使用Melvaro音乐。若在使用过程中发现BUG，"
                           "请发送邮件到") +
                test::offlineSettings().bugEmail + QStringLiteral("进行提交，感谢您的使用。"));
        for (const char* label : {"皮肤选择", "窗口设置", "编辑器设置", "音量设置", "透明度设置",
                                  "编辑器内容导出/入"}) {
            add("设置按钮", settings, "label", QString::fromUtf8(label));
        }
        for (const char* button :
             {"本月皮肤",     "孤寂灯塔",       "海蓝格调",    "我的世界",     "金色麦田",
              "山顶风光",     "自定义图片背景", "改变标题",    "增大音量",     "减小音量",
              "静音/恢复",    "导出为TXT文本",  "导入TXT文本", "回到播放窗口", "回到歌词搜索",
              "访问官方网站", "加入盒子Q群",    "产品论坛",    "升级高级版",   "产品中心",
              "网页版",       "使用协议",       "盒子更新"}) {
            add("设置按钮", settings, kButtonRole, QString::fromUtf8(button));
        }
        add("设置按钮", settings, "check box", QStringLiteral("总在最前"));
        add("设置按钮", settings, kEditRole, QStringLiteral("窗口标题"));
        for (const char* radio : {"黑色", "红色", "蓝色", "绿色", "黄色", "白色", "紫色", "灰色",
                                  "不透明", "25%透明", "50%透明", "75%透明"}) {
            add("设置按钮", settings, "radio button", QString::fromUtf8(radio));
        }
        add("设置按钮", settings, "panel", QStringLiteral("透明度设置"));

        add("编辑器按钮", mw::EditorPage, kEditRole, QStringLiteral("编辑器"));
        add("音乐按钮", mw::MusicPage, "panel", QStringLiteral("音乐网页版"));
        add("技术按钮", mw::HelpPage, "panel", QStringLiteral("技术支持页面"));
    }
    void everyControlHasItsRoleAndName() {
        QFETCH(QString, navButton);
        QFETCH(QString, page);
        QFETCH(QString, role);
        QFETCH(QString, name);
        const std::vector<Node>* nodes = treeOf(navButton, page);
        QVERIFY2(nodes != nullptr, qPrintable(readerError));
        QVERIFY2(has(*nodes, kMainTitle, role, name),
                 qPrintable(QStringLiteral("no %1 \"%2\" shown; the reader sees:\n%3")
                                .arg(role, name, listed(*nodes, kMainTitle))));
    }

    // A control a reader would say nothing for: a label, button, box or title
    // without a name, or a painted control left an unnamed, empty filler
    // where the form's controls are (on the frame or on a page).
    void noControlIsSilent_data() {
        QTest::addColumn<QString>("navButton");
        QTest::addColumn<QString>("page");
        QTest::newRow("首页") << QString(mw::HomeButton) << QString(mw::HomePage);
        QTest::newRow("设置") << QString(mw::SettingsButton) << QString(mw::SettingsPage);
        QTest::newRow("编辑器") << QString(mw::EditorButton) << QString(mw::EditorPage);
    }
    void noControlIsSilent() {
        QFETCH(QString, navButton);
        QFETCH(QString, page);
        const std::vector<Node>* nodes = treeOf(navButton, page);
        QVERIFY2(nodes != nullptr, qPrintable(readerError));
        const QStringList named{"label",        "push button", "button", "text", "check box",
                                "radio button", "heading",     "panel",  "frame"};
        std::vector<const Node*> ancestors; // of the node at each depth
        for (size_t i = 0; i < nodes->size(); ++i) {
            const Node& n = (*nodes)[i];
            ancestors.resize(size_t(n.depth));
            const Node* parent = ancestors.empty() ? nullptr : ancestors.back();
            ancestors.push_back(&n);
            if (n.window != kMainTitle || !n.showing()) {
                continue;
            }
            const bool childless = i + 1 == nodes->size() || (*nodes)[i + 1].depth <= n.depth;
            const bool amongControls =
                parent != nullptr && (parent->role == QStringLiteral("panel") ||
                                      (parent->role == QStringLiteral("filler") && n.depth == 2));
            const bool silentFiller = n.role == QStringLiteral("filler") && n.name.isEmpty() &&
                                      childless && amongControls;
            QVERIFY2(!(named.contains(n.role) && n.name.isEmpty()) && !silentFiller,
                     qPrintable(QStringLiteral("a silent %1 among:\n%2")
                                    .arg(n.role, listed(*nodes, kMainTitle))));
        }
    }

    // The control bar: its window, buttons and check boxes.
    void controlBarIsRead() {
        f->find<QAbstractButton>(mw::ConsoleButton)->click();
        QTRY_VERIFY(f->rt().IsLoaded(controlbar::kControlBarWindow));
        QVERIFY(QTest::qWaitForWindowExposed(f->rt().Window(controlbar::kControlBarWindow)));
        const auto nodes = readTree();
        QVERIFY2(nodes.has_value(), qPrintable(readerError));
        const QString bar = QStringLiteral("Melvaro音乐控制台");
        const std::vector<std::pair<QString, QString>> expected{{"frame", bar},
                                                                {kButtonRole, "关闭"},
                                                                {kButtonRole, "增大音量"},
                                                                {kButtonRole, "减小音量"},
                                                                {kButtonRole, "静音/恢复"},
                                                                {"check box", "隐藏盒子窗口"},
                                                                {"check box", "锁定控制台"},
                                                                {"check box", "禁止关闭"}};
        for (const auto& [role, name] : expected) {
            QVERIFY2(has(*nodes, bar, role, name),
                     qPrintable(QStringLiteral("no %1 \"%2\" on the bar; the reader sees:\n%3")
                                    .arg(role, name, listed(*nodes, bar))));
        }
        f->rt().UnloadWindow(controlbar::kControlBarWindow);
        QTRY_VERIFY(!f->rt().IsLoaded(controlbar::kControlBarWindow));
    }

    // A skinned box: its title, text and button are read; Escape closes it.
    void messageBoxIsReadAndEscapeClosesIt() {
        test::ModalDriver driver;
        std::optional<std::vector<Node>> nodes;
        QString title;
        QString text;
        bool closedByEscape = false;
        driver.onShown([&](QWidget* box) {
            if (!QTest::qWaitForWindowExposed(box)) {
                return; // the row fails on the missing tree
            }
            title = box->windowTitle();
            text = qobject_cast<skin::SkinMessageBox*>(box)->text();
            nodes = readTree();
            QTest::keyClick(box, Qt::Key_Escape);
            closedByEscape = !box->isVisible();
        });
        QMetaObject::invokeMethod(f->find<QAbstractButton>(mw::CaptureHelpButton),
                                  &QAbstractButton::click, Qt::QueuedConnection);
        QVERIFY(driver.waitForBox());
        QVERIFY2(nodes.has_value(), qPrintable(readerError));
        QVERIFY(!text.isEmpty());
        for (const auto& [role, name] : std::vector<std::pair<QString, QString>>{
                 {"dialog", title}, {"label", text}, {kButtonRole, QStringLiteral("确定")}}) {
            QVERIFY2(has(*nodes, title, role, name),
                     qPrintable(QStringLiteral("no %1 \"%2\" in the box; the reader sees:\n%3")
                                    .arg(role, name, listed(*nodes, title))));
        }
        QVERIFY(closedByEscape);
    }

    // Pressed over the bus as a screen reader's user does, minimize hides
    // the window to the tray. Last: the window stays in the tray.
    void minimizePressedOverTheBusHidesToTheTray() {
        auto* tray = f->find<QSystemTrayIcon>(mw::Tray);
        QVERIFY(tray == nullptr || tray->isVisible());
        f->find<QAbstractButton>(mw::HomeButton)->click();
        QVERIFY(f->window()->isVisible());
        const auto out = runReader({QStringLiteral("press"), pid(), kMainTitle,
                                    QString::fromLatin1(kButtonRole), QStringLiteral("最小化")});
        QVERIFY2(out.has_value(), qPrintable(readerError));
        QCOMPARE(out->trimmed(), QByteArray("pressed"));
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->isVisible(), 20000);
        QVERIFY(
            !f->rt().GetProperty(kMainWindow, mw::TrayRestoreItem, prop::Menu::Disabled).toBool());
    }
};

MELVARO_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
