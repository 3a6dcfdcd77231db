// The main window as the program builds it: form, start-up state, page switching.
#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinControls.h"
#include "runtime/skin/SkinEdit.h"
#include "runtime/skin/SkinFrame.h"
#include "shell/Pages.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace melvaro;
using namespace melvaro::shell;

namespace {

// The number of the property that holds visibility differs between kinds of control, so each page
// carries its own.
struct PageRow {
    const char* control;
    int visibleProperty;
};

// The page controls in the order every page change writes them.
const PageRow kPages[] = {{"音乐网页版", 5}, {"百度歌词搜索", 5}, {"编辑器", 21},
                          {"设置框", 16},    {"首页框", 16},      {"技术支持页面", 5}};

} // namespace

// Each test gets a program freshly started by init(), so no test depends on what an earlier one
// clicked or typed.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;

    // Asks the runtime's properties, not the widgets. The names come in the order of kPages, so
    // comparing with a list of one proves both that this page is shown and that the other five are
    // not.
    QStringList visiblePages() {
        QStringList shown;
        for (const PageRow& p : kPages) {
            if (f->rt().GetProperty(kMainWindow, p.control, p.visibleProperty).toBool()) {
                shown << QString::fromUtf8(p.control);
            }
        }
        return shown;
    }

    // Only a visible button may be clicked, so the page that holds it has to be opened first. A
    // failed check here leaves this helper but not the calling test; the failure is still
    // recorded.
    void click(const QString& name) {
        auto* button = f->find<QAbstractButton>(name);
        QVERIFY2(button != nullptr, qPrintable(name));
        QVERIFY2(button->isVisible(), qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void init() { f = std::make_unique<test::AppFixture>(); }
    // Takes the program down inside the test's own run, before init() builds the next one.
    void cleanup() { f.reset(); }

    void startUpState() {
        QCOMPARE(visiblePages(), QStringList{"首页框"});
        Runtime& rt = f->rt();
        QVERIFY(rt.GetProperty(kMainWindow, "不透明", prop::Radio::Checked).toBool());
        QVERIFY(rt.GetProperty(kMainWindow, "黑色", prop::Radio::Checked).toBool());
        QVERIFY(!rt.GetProperty(kMainWindow, "总在最前选择框", prop::Check::Checked).toBool());
        QCOMPARE(f->window()->windowTitle(), QStringLiteral("Melvaro音乐 V3.2"));
        QVERIFY(!f->window()->windowIcon().isNull());
        QCOMPARE(f->find<skin::SkinFrame>("皮肤窗口")->title(), QStringLiteral("Melvaro音乐 V3.2"));
        QCOMPARE(rt.GetProperty(kMainWindow, "编辑器", prop::Edit::ScrollBarMode).toInt(), 1);
        QCOMPARE(rt.GetProperty(kMainWindow, "版本标签", prop::Label::Caption).toString(),
                 QStringLiteral("3.2.5.0"));
        QCOMPARE(rt.GetProperty(kMainWindow, "搜索框", prop::Edit::Content).toString(),
                 QStringLiteral("请输入想要搜索的歌名"));
        // The help page starts loading at start-up, hidden.
        QCOMPARE(rt.GetProperty(kMainWindow, "技术支持页面", prop::Browser::Address).toString(),
                 QStringLiteral("http://127.0.0.1:9/boxhelp.html"));
        // Unlike the help page, the music page has no address until something opens it.
        QCOMPARE(rt.GetProperty(kMainWindow, "音乐网页版", prop::Browser::Address).toString(),
                 QString());
    }

    void windowIsCentredFixedAndFrameless() {
        QWidget* w = f->window();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(w->size(), QSize(810, 616));
        // Centred on the whole screen, not on the area that panels leave free. Integer division
        // decides the odd pixel.
        QCOMPARE(w->pos(), QPoint((screen.width() - 810) / 2, (screen.height() - 616) / 2));
        // Equal minimum and maximum sizes are what keeps the window from being resized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void everyFormRowIsBuiltOnce() {
        const FormDef form = MakeMainForm(test::offlineSettings());
        // Collects the object names of everything below the window, so that a control built twice
        // is noticed; a lookup through the runtime would find just one of them.
        QStringList names;
        for (QObject* o : f->window()->findChildren<QObject*>()) {
            if (!o->objectName().isEmpty()) {
                names << o->objectName();
            }
        }
        for (const ControlDef& def : form.controls) {
            QObject* control = f->rt().Control(kMainWindow, def.name);
            QVERIFY2(control != nullptr, qPrintable(def.name));
            QCOMPARE(names.count(def.name), 1);
        }
        // The menu's items are checked by name here, apart from the rows of the form above.
        for (const char* item : {"Melvaro Music 3.2.5.0", "访问Melvaro音乐官网", "回到Melvaro音乐",
                                 "关于Melvaro音乐", "Melvaro音乐更新", "退出Melvaro音乐"}) {
            QVERIFY2(f->rt().Control(kMainWindow, item) != nullptr, qPrintable(item));
        }
        QVERIFY(f->rt()
                    .GetProperty(kMainWindow, "Melvaro Music 3.2.5.0", prop::Menu::Disabled)
                    .toBool());
        QVERIFY(f->rt().GetProperty(kMainWindow, "回到Melvaro音乐", prop::Menu::Disabled).toBool());
        QVERIFY(
            !f->rt().GetProperty(kMainWindow, "关于Melvaro音乐", prop::Menu::Disabled).toBool());
        QCOMPARE(f->rt().GetProperty(kMainWindow, "托盘图标", prop::Tray::ToolTip).toString(),
                 QStringLiteral("Melvaro音乐3.2.5.0"));
        QCOMPARE(f->rt().GetProperty(kMainWindow, "通用对话框2", prop::Dialog::Filter).toString(),
                 QStringLiteral("文本文档（*.txt）|*.txt|"));
    }

    // Places, sizes and captions written out by hand, window-relative, so a
    // mistyped row of the form shows here.
    void controlsSitWhereTheyBelong_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        // The caption is compared for buttons only. Rows for labels, edits and pages leave it
        // empty, and that says nothing about their text.
        const auto row = [](const char* name, QRect place, const char* caption = "") {
            QTest::newRow(name) << QString::fromUtf8(name) << place << QString::fromUtf8(caption);
        };
        row("首页按钮", {10, 30, 80, 35}, "首页");
        row("音乐按钮", {90, 30, 80, 35}, "音乐窗");
        row("编辑器按钮", {170, 30, 80, 35}, "编辑器");
        row("设置按钮", {250, 30, 80, 35}, "设置");
        row("技术按钮", {330, 30, 80, 35}, "帮助");
        row("控制台按钮", {410, 30, 80, 35}, "控制台");
        row("版本标签", {624, 8, 104, 26});
        row("搜索框", {552, 37, 160, 26});
        row("搜索按钮", {720, 37, 64, 26}, "歌词搜索");
        row("首页框", {10, 64, 784, 535});
        // This page starts at 65, one pixel below the other five at 64.
        row("音乐网页版", {10, 65, 784, 535});
        row("百度歌词搜索", {10, 64, 784, 535});
        row("编辑器", {10, 64, 784, 535});
        row("设置框", {10, 64, 784, 535});
        row("技术支持页面", {10, 64, 784, 535});
        row("程序截图1", {85, 143, 104, 26}, "程序截图1");
        row("截图工具帮助", {430, 143, 112, 26}, "截图工具种类说明");
        row("启用酷狗音乐网页版", {80, 224, 100, 26}, "酷狗音乐网页版");
        // The caption is not always the control's name: this one ends in a 1 that the name lacks.
        row("QQ音乐网页版", {190, 224, 100, 26}, "QQ音乐网页版1");
        row("本地音乐播放", {628, 224, 100, 26}, "本地音乐播放");
        row("一听音乐", {520, 264, 100, 26}, "一听音乐");
        row("屏幕键盘", {80, 354, 100, 26}, "屏幕键盘");
        row("BUG提交", {18, 95, 768, 26});
        row("皮肤1", {110, 134, 80, 26}, "本月皮肤");
        row("皮肤3", {195, 134, 80, 26}, "孤寂灯塔");
        row("自定义皮肤", {640, 134, 98, 26}, "自定义图片背景");
        row("总在最前选择框", {120, 175, 96, 26}, "总在最前");
        row("改变标题按钮", {360, 175, 70, 26}, "改变标题");
        row("紫色", {468, 219, 50, 26}, "紫色");
        row("增大音量按钮", {115, 259, 80, 26}, "增大音量");
        row("静音按钮", {290, 259, 80, 26}, "静音/恢复");
        row("不透明", {116, 308, 60, 26}, "不透明");
        row("百分之25透明", {188, 308, 73, 26}, "25%透明");
        row("百分之75透明", {347, 308, 70, 26}, "75%透明");
        row("编辑器导入TXT文本", {661, 309, 96, 26}, "导入TXT文本");
        row("回到歌词搜索", {128, 389, 90, 26}, "回到歌词搜索");
        row("加入官方Q群", {115, 559, 90, 26}, "加入盒子Q群");
        row("盒子更新", {690, 559, 90, 26}, "盒子更新");
    }

    void controlsSitWhereTheyBelong() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        auto* widget = f->find(name);
        QVERIFY(widget != nullptr);
        // A widget's own position is relative to its parent. Mapping its origin to the window lets
        // controls inside a page be compared with the same kind of numbers as the pages
        // themselves.
        QCOMPARE(QRect(widget->mapTo(f->window(), QPoint(0, 0)), widget->size()), place);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QCOMPARE(button->text(), caption);
        }
    }

    // The creation handler's own writes: the form alone already holds the
    // same caption and scroll-bar mode, so the writes themselves are checked.
    void creationHandlerSetsCaptionIconAndScrollBars() {
        // The fixture's program has already started, so its creation writes are over. It is
        // replaced by one built by hand, where the spy can listen before Start(). The later
        // cleanup() then finds nothing to reset.
        f.reset();
        // Declared before the application so that it is destroyed after it, and the folder exists
        // for as long as the program may use it.
        QTemporaryDir storage;
        app::Application app(test::offlineSettings(), storage.path());
        test::failOnFatalErrors(app.runtime());
        // Has to be connected before Start(), or the writes would be missed. Each record holds
        // window, control, property and value, in that order.
        QSignalSpy writes(&app.runtime(), &Runtime::propertyWritten);
        app.Start();
        QList<QList<QVariant>> creation;
        for (const QList<QVariant>& w : writes) {
            // Visibility is written during start-up too; leaving it out reduces the list to the
            // writes this test is about.
            if (w[0].toString() == kMainWindow && w[2].toInt() != prop::Common::Visible) {
                creation << w;
            }
        }
        // The exact count comes first: it makes the fixed indexes below valid and shows any
        // additional write.
        QCOMPARE(creation.size(), 3);
        QCOMPARE(creation[0][1].toString(), kMainWindow);
        QCOMPARE(creation[0][2].toInt(), prop::Window::Caption);
        QCOMPARE(creation[0][3].toString(), QStringLiteral("Melvaro音乐 V3.2"));
        QCOMPARE(creation[1][1].toString(), kMainWindow);
        QCOMPARE(creation[1][2].toInt(), prop::Window::Icon);
        QVERIFY(creation[1][3].value<ByteSet>() == res::SecondIcon());
        QCOMPARE(creation[2][1].toString(), QStringLiteral("编辑器"));
        QCOMPARE(creation[2][2].toInt(), prop::Edit::ScrollBarMode);
        QCOMPARE(creation[2][3].toInt(), 1);
        // The window shows the second icon, not the first.
        const QImage shown = app.runtime().Window(kMainWindow)->windowIcon().pixmap(32).toImage();
        // Both sides are brought to the same pixel format, because images in different formats
        // would not compare as equal pixels.
        const auto decoded = [](const ByteSet& icon) {
            return QImage::fromData(icon.data(), icon.size(), "ICO")
                .convertToFormat(QImage::Format_ARGB32);
        };
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32), decoded(res::SecondIcon()));
        // Makes the comparison above mean something: if both icons looked the same, it could not
        // tell which one is shown.
        QVERIFY(decoded(res::FirstIcon()) != decoded(res::SecondIcon()));
    }

    void bugLabelCarriesTheAddress() {
        const QString caption =
            f->rt().GetProperty(kMainWindow, "BUG提交", prop::Label::Caption).toString();
        // The address comes from the built-in settings, so the sentence is checked without
        // repeating the address here.
        QCOMPARE(caption,
                 QStringLiteral("亲爱的朋友你们好，感谢您使用Melvaro音乐。若在使用过程中发现BUG，"
                                "请发送邮件到") +
                     Settings::builtIn().bugEmail + QStringLiteral("进行提交，感谢您的使用。"));
    }

    void pageChangeWritesTheSixPagesInOrder() {
        // Connected after start-up, so only the writes caused by the click are counted.
        QSignalSpy writes(&f->rt(), &Runtime::propertyWritten);
        click("设置按钮");
        QCOMPARE(writes.count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(writes[i][1].toString(), QString::fromUtf8(kPages[i].control));
            QCOMPARE(writes[i][2].toInt(), kPages[i].visibleProperty);
            // All six pages are written on each change, including those that were hidden already.
            // Index 3 is the settings page, the only one to get true.
            QCOMPARE(writes[i][3].toBool(), i == 3);
        }
    }

    void exactlyOnePageAfterAnySequence() {
        struct Action {
            const char* button;
            const char* page;
            // Set for buttons that lie on the settings page, which has to be opened before they
            // can be clicked.
            bool onSettingsPage;
        };
        const Action actions[] = {
            {"首页按钮", "首页框", false},          {"音乐按钮", "音乐网页版", false},
            {"编辑器按钮", "编辑器", false},        {"设置按钮", "设置框", false},
            {"技术按钮", "技术支持页面", false},    {"回到播放窗口", "音乐网页版", true},
            {"回到歌词搜索", "百度歌词搜索", true},
        };
        // A fixed seed gives the same order of clicks on every run, so a failure can be repeated.
        QRandomGenerator random(20261215);
        for (int step = 0; step < 120; ++step) {
            const Action& a = actions[random.bounded(int(std::size(actions)))];
            // Opening the settings page is a page change of its own, so these steps also test
            // leaving that page by one of its own buttons.
            if (a.onSettingsPage) {
                click("设置按钮");
            }
            click(a.button);
            QCOMPARE(visiblePages(), QStringList{QString::fromUtf8(a.page)});
        }
    }

    void hiddenPagesKeepTheirState() {
        click("编辑器按钮");
        auto* editor = f->find<skin::SkinEdit>("编辑器");
        // Keys go to the inner text widget, while the content is later read from the surrounding
        // control, so the link between them is covered as well.
        QTest::keyClicks(editor->editor(), QStringLiteral("la la notes"));
        click("设置按钮");
        QTest::mouseClick(f->find<QAbstractButton>("蓝色"), Qt::LeftButton);
        QTest::mouseClick(f->find<QAbstractButton>("百分之50透明"), Qt::LeftButton);
        // Both the editor and the settings page are hidden at this point, so what is read
        // afterwards has survived being hidden.
        click("首页按钮");
        click("编辑器按钮");
        QCOMPARE(editor->content(), QStringLiteral("la la notes"));
        click("设置按钮");
        // The choice made earlier still holds, and the colour selected at start-up is off, so the
        // group kept a single choice.
        QVERIFY(f->find<QAbstractButton>("蓝色")->isChecked());
        QVERIFY(!f->find<QAbstractButton>("黑色")->isChecked());
        // The two radio groups do not touch each other.
        QVERIFY(f->find<QAbstractButton>("百分之50透明")->isChecked());
        QVERIFY(!f->find<QAbstractButton>("不透明")->isChecked());
    }

    void frameCloseButtonUnloadsTheWindow() {
        auto* frame = f->find<skin::SkinFrame>("皮肤窗口");
        QSignalSpy unloaded(&f->rt(), &Runtime::windowUnloaded);
        // The close button is an area of the frame and not a widget, so the click goes to the
        // frame at the centre of that area.
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->closeButtonRect().center());
        // Exactly one signal: closing must not unload the window a second time.
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(!f->rt().IsLoaded(kMainWindow));
        // The closed window's widgets and pages go before the browser profile
        // when the program is torn down right away (cleanup()).
    }

    void pressingTheShownPageChangesNothing() {
        click("首页按钮");
        QCOMPARE(visiblePages(), QStringList{"首页框"});
        // Looks at the widget itself as well, since the property alone would not show that the
        // page had vanished from the screen.
        QVERIFY(f->find("首页框")->isVisible());
    }
};

MELVARO_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
