// The main window as the program builds it: form, start-up state, page switching.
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
#include <QTest>

using namespace melvaro;
using namespace melvaro::shell;

namespace {

struct PageRow {
    const char* control;
    int visibleProperty;
};

// The page controls in the order every page change writes them.
const PageRow kPages[] = {{"音乐网页版", 5}, {"百度歌词搜索", 5}, {"编辑器", 21},
                          {"设置框", 16},    {"首页框", 16},      {"技术支持页面", 5}};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;

    QStringList visiblePages() {
        QStringList shown;
        for (const PageRow& p : kPages) {
            if (f->rt().GetProperty(kMainWindow, p.control, p.visibleProperty).toBool()) {
                shown << QString::fromUtf8(p.control);
            }
        }
        return shown;
    }

    void click(const QString& name) {
        auto* button = f->find<QAbstractButton>(name);
        QVERIFY2(button != nullptr, qPrintable(name));
        QVERIFY2(button->isVisible(), qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void init() { f = std::make_unique<test::AppFixture>(); }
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
        QCOMPARE(rt.GetProperty(kMainWindow, "音乐网页版", prop::Browser::Address).toString(),
                 QString());
    }

    void windowIsCentredFixedAndFrameless() {
        QWidget* w = f->window();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(w->size(), QSize(810, 616));
        QCOMPARE(w->pos(), QPoint((screen.width() - 810) / 2, (screen.height() - 616) / 2));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void everyFormRowIsBuiltOnce() {
        const FormDef form = MakeMainForm(test::offlineSettings());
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
            if (auto* widget = qobject_cast<QWidget*>(control);
                widget && def.kind != ControlKind::Frame) {
                QCOMPARE(widget->geometry(), QRect(def.place, def.size));
            }
        }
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

    // Absolute places worked out by hand from the nesting of the form.
    void nestedControlsSitWhereTheFormPutsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("windowPos");
        QTest::addColumn<QString>("caption");
        QTest::newRow("transparency 25") << "百分之25透明" << QPoint(188, 308) << "25%透明";
        QTest::newRow("bug label") << "BUG提交" << QPoint(18, 95) << "";
        QTest::newRow("keyboard") << "屏幕键盘" << QPoint(80, 354) << "屏幕键盘";
        QTest::newRow("group button") << "加入官方Q群" << QPoint(115, 559) << "加入盒子Q群";
        QTest::newRow("skin 3") << "皮肤3" << QPoint(195, 134) << "孤寂灯塔";
        QTest::newRow("music page") << "音乐网页版" << QPoint(10, 65) << "";
        QTest::newRow("search box") << "搜索框" << QPoint(552, 37) << "";
    }

    void nestedControlsSitWhereTheFormPutsThem() {
        QFETCH(QString, name);
        QFETCH(QPoint, windowPos);
        QFETCH(QString, caption);
        auto* widget = f->find(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->mapTo(f->window(), QPoint(0, 0)), windowPos);
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !caption.isEmpty()) {
            QCOMPARE(button->text(), caption);
        }
    }

    void bugLabelCarriesTheAddress() {
        const QString caption =
            f->rt().GetProperty(kMainWindow, "BUG提交", prop::Label::Caption).toString();
        QCOMPARE(caption,
                 QStringLiteral("亲爱的朋友你们好，感谢您使用Melvaro音乐。若在使用过程中发现BUG，"
                                "请发送邮件到") +
                     Settings::builtIn().bugEmail + QStringLiteral("进行提交，感谢您的使用。"));
    }

    void pageChangeWritesTheSixPagesInOrder() {
        QSignalSpy writes(&f->rt(), &Runtime::propertyWritten);
        click("设置按钮");
        QCOMPARE(writes.count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(writes[i][1].toString(), QString::fromUtf8(kPages[i].control));
            QCOMPARE(writes[i][2].toInt(), kPages[i].visibleProperty);
            QCOMPARE(writes[i][3].toBool(), i == 3);
        }
    }

    void exactlyOnePageAfterAnySequence() {
        struct Action {
            const char* button;
            const char* page;
            bool onSettingsPage;
        };
        const Action actions[] = {
            {"首页按钮", "首页框", false},          {"音乐按钮", "音乐网页版", false},
            {"编辑器按钮", "编辑器", false},        {"设置按钮", "设置框", false},
            {"技术按钮", "技术支持页面", false},    {"回到播放窗口", "音乐网页版", true},
            {"回到歌词搜索", "百度歌词搜索", true},
        };
        QRandomGenerator random(20261215);
        for (int step = 0; step < 120; ++step) {
            const Action& a = actions[random.bounded(int(std::size(actions)))];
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
        QTest::keyClicks(editor->editor(), QStringLiteral("la la notes"));
        click("设置按钮");
        QTest::mouseClick(f->find<QAbstractButton>("蓝色"), Qt::LeftButton);
        QTest::mouseClick(f->find<QAbstractButton>("百分之50透明"), Qt::LeftButton);
        click("首页按钮");
        click("编辑器按钮");
        QCOMPARE(editor->content(), QStringLiteral("la la notes"));
        click("设置按钮");
        QVERIFY(f->find<QAbstractButton>("蓝色")->isChecked());
        QVERIFY(!f->find<QAbstractButton>("黑色")->isChecked());
        // The two radio groups do not touch each other.
        QVERIFY(f->find<QAbstractButton>("百分之50透明")->isChecked());
        QVERIFY(!f->find<QAbstractButton>("不透明")->isChecked());
    }

    void frameCloseButtonUnloadsTheWindow() {
        auto* frame = f->find<skin::SkinFrame>("皮肤窗口");
        QSignalSpy unloaded(&f->rt(), &Runtime::windowUnloaded);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->closeButtonRect().center());
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(!f->rt().IsLoaded(kMainWindow));
        // The closed window's widgets and pages go before the browser profile
        // when the program is torn down right away (cleanup()).
    }

    void pressingTheShownPageChangesNothing() {
        click("首页按钮");
        QCOMPARE(visiblePages(), QStringList{"首页框"});
        QVERIFY(f->find("首页框")->isVisible());
    }
};

MELVARO_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
