// The main window without a mouse: Tab through each page, the arrow keys in
// a radio group, Space and Enter, F6 into and out of the web page, and the
// focus mark on every skin.
#include "browser/PageDialog.h"
#include "resources/Resources.h"
#include "runtime/Controls.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinFrame.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace melvaro;
using namespace melvaro::shell;

namespace {

constexpr int kWait = 20000;

const QStringList kTopStrip{"首页按钮", "音乐按钮",   "编辑器按钮", "设置按钮",
                            "技术按钮", "控制台按钮", "搜索框",     "搜索按钮"};
const QStringList kFrameButtons{"最小化", "关闭"};

// A picture file of one colour, for a custom background.
ByteSet onePicture(const QColor& colour) {
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ByteSet::fromBytes(
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())});
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;

    // The form control the focus is in: the first named widget up from the
    // focus widget (an edit box's text, a browser's page, a frame button).
    static QString focusedControl() {
        for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
            const QString name = w->objectName();
            if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_"))) {
                return name;
            }
        }
        return {};
    }

    static void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target != nullptr);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    void showPage(const QString& navButton, const QString& page) {
        f->find<QAbstractButton>(navButton)->click();
        QTRY_VERIFY(f->find(page)->isVisible());
    }

    void focusOn(const QString& control) {
        QWidget* w = f->find(control);
        QVERIFY2(w != nullptr, qPrintable(control));
        (w->focusProxy() != nullptr ? w->focusProxy() : w)->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(focusedControl(), control);
    }

private slots:
    void initTestCase() {
        f = std::make_unique<test::AppFixture>();
        QVERIFY(f->waitUntilReady({mw::MusicPage}));
        f->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window(), kWait));
    }
    void cleanupTestCase() { f.reset(); }
    // A window shown takes its first focus at its first control, not at
    // the frame's buttons.
    void firstFocusIsTheFirstControl() { QTRY_COMPARE(focusedControl(), kTopStrip.first()); }

    void init() {
        f->find<QAbstractButton>(mw::HomeButton)->click();
        f->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window(), kWait));
    }

    // Tab from the first navigation button reaches every control of the
    // page in the order of reading, then the frame's buttons, and comes
    // round again; Shift+Tab goes the same way back. Hidden pages are
    // passed over; a radio group is one stop, at its chosen radio.
    void tabFollowsTheOrderOfReading_data() {
        QTest::addColumn<QString>("navButton");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("首页") << QString(mw::HomeButton) << QString(mw::HomePage)
                              << kTopStrip + QStringList{"程序截图1",          "程序截图2",
                                                         "模块截图",           "截图工具帮助",
                                                         "启用酷狗音乐网页版", "QQ音乐网页版",
                                                         "QQ音乐网页版2",      "天天动听",
                                                         "百度随心听",         "本地音乐播放",
                                                         "多米音乐",           "酷我音乐",
                                                         "音悦台MV",           "豆瓣FM",
                                                         "一听音乐",           "屏幕键盘"} +
                                     kFrameButtons;
        QTest::newRow("设置") << QString(mw::SettingsButton) << QString(mw::SettingsPage)
                              << kTopStrip +
                                     QStringList{"皮肤1",
                                                 "皮肤3",
                                                 "皮肤4",
                                                 "皮肤5",
                                                 "皮肤6",
                                                 "皮肤2",
                                                 "自定义皮肤",
                                                 "总在最前选择框",
                                                 "标题修改框",
                                                 "改变标题按钮",
                                                 "黑色",
                                                 "增大音量按钮",
                                                 "减小音量按钮",
                                                 "静音按钮",
                                                 "不透明",
                                                 "编辑器导出为TXT文本",
                                                 "编辑器导入TXT文本",
                                                 "回到播放窗口",
                                                 "回到歌词搜索",
                                                 "访问官方网站",
                                                 "加入官方Q群",
                                                 "产品论坛",
                                                 "升级高级版",
                                                 "产品中心",
                                                 "网页版",
                                                 "使用协议",
                                                 "盒子更新"} +
                                     kFrameButtons;
        QTest::newRow("编辑器") << QString(mw::EditorButton) << QString(mw::EditorPage)
                                << kTopStrip + QStringList{"编辑器"} + kFrameButtons;
        QTest::newRow("音乐窗") << QString(mw::MusicButton) << QString(mw::MusicPage)
                                << kTopStrip + QStringList{"音乐网页版"} + kFrameButtons;
    }
    void tabFollowsTheOrderOfReading() {
        QFETCH(QString, navButton);
        QFETCH(QString, page);
        QFETCH(QStringList, stops);
        showPage(navButton, page);
        focusOn(stops.first());
        for (qsizetype i = 1; i <= stops.size(); ++i) {
            press(Qt::Key_Tab);
            const QString expected = stops.at(i % stops.size());
            QTRY_COMPARE(focusedControl(), expected);
        }
        for (qsizetype i = stops.size() - 1; i >= 0; --i) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            QTRY_COMPARE(focusedControl(), stops.at(i));
        }
    }

    // The arrow keys choose the next or previous radio of the group, round
    // the ends, and each choice runs the radio's handler.
    void arrowsWalkARadioGroup() {
        showPage(mw::SettingsButton, mw::SettingsPage);
        focusOn(mw::BlackRadio);
        press(Qt::Key_Right);
        QTRY_COMPARE(focusedControl(), QString(mw::RedRadio));
        QVERIFY(f->rt().GetProperty(kMainWindow, mw::RedRadio, prop::Check::Checked).toBool());
        QVERIFY(!f->rt().GetProperty(kMainWindow, mw::BlackRadio, prop::Check::Checked).toBool());
        QCOMPARE(f->rt().GetProperty(kMainWindow, mw::EditorPage, prop::Edit::TextColour).toUInt(),
                 0x0000FFu);
        press(Qt::Key_Left);
        press(Qt::Key_Left);
        QTRY_COMPARE(focusedControl(), QString(mw::GreyRadio));
        QVERIFY(f->rt().GetProperty(kMainWindow, mw::GreyRadio, prop::Check::Checked).toBool());
        // The other group keeps its choice.
        QVERIFY(f->rt().GetProperty(kMainWindow, mw::OpaqueRadio, prop::Check::Checked).toBool());
        // Tab leaves the group from the chosen radio.
        press(Qt::Key_Tab);
        QTRY_COMPARE(focusedControl(), QString(mw::VolumeUpButton));
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_COMPARE(focusedControl(), QString(mw::GreyRadio));
        press(Qt::Key_Home); // not an arrow: nothing changes
        QVERIFY(f->rt().GetProperty(kMainWindow, mw::GreyRadio, prop::Check::Checked).toBool());
        focusOn(mw::GreyRadio);
        press(Qt::Key_Right); // round the end, back to the start
        QTRY_COMPARE(focusedControl(), QString(mw::BlackRadio));
        QVERIFY(f->rt().GetProperty(kMainWindow, mw::BlackRadio, prop::Check::Checked).toBool());
    }

    // Space and Enter press the focused control as a click does.
    void spaceAndEnterPress_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown"); // the page the press shows
        for (const auto& [key, keyName] :
             {std::pair{int(Qt::Key_Space), "Space"}, std::pair{int(Qt::Key_Return), "Enter"},
              std::pair{int(Qt::Key_Enter), "keypad Enter"}}) {
            QTest::addRow("设置按钮 %s", keyName)
                << QString(mw::HomePage) << QString(mw::SettingsButton) << key
                << QString(mw::SettingsPage);
            QTest::addRow("回到歌词搜索 %s", keyName)
                << QString(mw::SettingsPage) << QString(mw::BackToLyricsButton) << key
                << QString(mw::LyricsPage);
        }
    }
    void spaceAndEnterPress() {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, shown);
        if (page == mw::SettingsPage) {
            showPage(mw::SettingsButton, mw::SettingsPage);
        }
        focusOn(control);
        press(key);
        QTRY_VERIFY(f->find(shown)->isVisible());
        QVERIFY(!f->find(page)->isVisible());
    }

    void spaceAndEnterToggleACheckBox_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void spaceAndEnterToggleACheckBox() {
        QFETCH(int, key);
        showPage(mw::SettingsButton, mw::SettingsPage);
        focusOn(mw::TopMostCheck);
        const bool before =
            f->rt().GetProperty(kMainWindow, mw::TopMostCheck, prop::Check::Checked).toBool();
        press(key);
        QTRY_COMPARE(
            f->rt().GetProperty(kMainWindow, mw::TopMostCheck, prop::Check::Checked).toBool(),
            !before);
        // Its handler ran: the window follows the box.
        QTRY_COMPARE(f->rt().GetProperty(kMainWindow, kMainWindow, prop::Window::TopMost).toBool(),
                     !before);
        press(key);
        QTRY_COMPARE(
            f->rt().GetProperty(kMainWindow, mw::TopMostCheck, prop::Check::Checked).toBool(),
            before);
    }

    // F6 takes the focus into the web page shown and back to where it was;
    // on a page without one it does nothing.
    void f6MovesIntoAndOutOfTheWebPage() {
        showPage(mw::MusicButton, mw::MusicPage);
        auto* music = f->find<BrowserControl>(mw::MusicPage);
        QVERIFY(music->view() != nullptr);
        focusOn(mw::MusicButton);
        press(Qt::Key_F6);
        QTRY_VERIFY(music->isAncestorOf(QApplication::focusWidget()));
        press(Qt::Key_F6);
        QTRY_COMPARE(focusedControl(), QString(mw::MusicButton));
        press(Qt::Key_F6);
        QTRY_VERIFY(music->isAncestorOf(QApplication::focusWidget()));

        // The page's control hidden meanwhile: back out to the first stop
        // after the page.
        f->find<QAbstractButton>(mw::MusicButton)->setFocus();
        press(Qt::Key_F6);
        QTRY_VERIFY(music->isAncestorOf(QApplication::focusWidget()));
        f->find(mw::MusicButton)->hide();
        press(Qt::Key_F6);
        QTRY_COMPARE(focusedControl(), kFrameButtons.first());
        f->find(mw::MusicButton)->show();

        showPage(mw::HomeButton, mw::HomePage);
        focusOn(mw::KugouButton);
        press(Qt::Key_F6); // handled as the key is delivered, or not at all
        QCOMPARE(focusedControl(), QString(mw::KugouButton));
    }

    // A page's dialog covers its page: Tab goes through the dialog's
    // controls in their order, then on to the frame, and back into the
    // dialog rather than into the page under it.
    void tabGoesThroughAPageDialog() {
        showPage(mw::MusicButton, mw::MusicPage);
        auto* music = f->find<BrowserControl>(mw::MusicPage);
        QVERIFY(music->view() != nullptr);
        const auto dialog = [music]() -> browser::PageDialog* {
            auto* d = music->findChild<browser::PageDialog*>();
            return d != nullptr && d->isVisible() && !d->isFinished() ? d : nullptr;
        };
        const QStringList inside{"pageDialogInput", "pageDialogOk", "pageDialogCancel"};
        // The page waits for its answer in a loop of its own: the keys are
        // pressed from a timer inside it.
        bool walked = false;
        const auto walk = [&] {
            browser::PageDialog* d = dialog();
            const auto cancel = qScopeGuard([&] {
                if (dialog() != nullptr) {
                    dialog()->cancel(); // a failed step ends the page's wait
                }
            });
            d->findChild<QWidget*>(inside.first())->setFocus(Qt::OtherFocusReason);
            for (const QString& expected : inside.mid(1) + kFrameButtons) {
                press(Qt::Key_Tab);
                QTRY_COMPARE(QApplication::focusWidget()->objectName(), expected);
            }
            press(Qt::Key_Tab);
            QTRY_COMPARE(focusedControl(), kTopStrip.first());
            for (qsizetype i = 0; i < kTopStrip.size(); ++i) {
                press(Qt::Key_Tab);
            }
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), inside.first());
            press(Qt::Key_Tab, Qt::ShiftModifier);
            QTRY_COMPARE(focusedControl(), kTopStrip.last());
            walked = true;
        };
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (dialog() != nullptr) {
                poll.stop();
                walk();
            }
        });
        poll.start(20);
        music->view()->page()->runJavaScript(
            QStringLiteral("setTimeout(() => { window.answer = prompt('你的名字', '甲'); }, 0)"));
        QTRY_VERIFY_WITH_TIMEOUT(!poll.isActive() && dialog() == nullptr, kWait);
        QVERIFY(walked);
    }

    // Space and Enter on the frame's minimize, reached by the keyboard, hide
    // the window to the tray as a click does.
    void minimizeByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void minimizeByKeyboard() {
        QFETCH(int, key);
        focusOn(mw::HomeButton);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_COMPARE(focusedControl(), kFrameButtons.first());
        press(key);
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->isVisible(), kWait);
        f->rt().Dispatch(kMainWindow, mw::TrayRestoreItem, event::Click);
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->isVisible(), kWait);
    }

    // The focus mark is there and stands out on every skin and on custom
    // pictures of one light and one dark colour: the focused control differs
    // from the unfocused one in a ring of dark pixels at least.
    void focusMarkShowsOnEverySkin_data() {
        QTest::addColumn<int>("skin"); // 1 to 6, 7 white picture, 8 black picture
        QTest::addColumn<QString>("control");
        const QStringList controls{mw::SkinButton3, mw::TopMostCheck,      mw::TitleBox,
                                   mw::BlackRadio,  kFrameButtons.first(), mw::SettingsButton};
        for (int skin = 1; skin <= 8; ++skin) {
            for (const QString& control : controls) {
                QTest::addRow("skin %d, %s", skin, qPrintable(control)) << skin << control;
            }
        }
    }
    void focusMarkShowsOnEverySkin() {
        QFETCH(int, skin);
        QFETCH(QString, control);
        showPage(mw::SettingsButton, mw::SettingsPage);
        const ByteSet* skins[] = {&res::SkinPicture1(), &res::SkinPicture2(), &res::SkinPicture3(),
                                  &res::SkinPicture4(), &res::SkinPicture5(), &res::SkinPicture6()};
        const ByteSet picture =
            skin <= 6 ? *skins[skin - 1] : onePicture(skin == 7 ? Qt::white : Qt::black);
        f->rt().SetProperty(kMainWindow, mw::Frame, prop::Frame::Background,
                            QVariant::fromValue(picture));
        QWidget* w = f->find(control);
        const QRect area =
            QRect(w->mapTo(f->window(), QPoint(0, 0)), w->size()).adjusted(-2, -2, 2, 2);
        focusOn(mw::UpdateButton); // elsewhere
        const QImage without = f->window()->grab().toImage().copy(area);
        focusOn(control);
        const QImage shot = f->window()->grab().toImage();
        const QImage with = shot.copy(area);
        int changed = 0;
        int dark = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                const QColor a = with.pixelColor(x, y);
                if (a.rgb() == without.pixel(x, y)) {
                    continue;
                }
                ++changed;
                dark += a.lightnessF() < 0.35 ? 1 : 0;
            }
        }
        const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
        if (!dir.isEmpty() && (skin == 1 || skin == 4 || skin == 8)) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(
                QDir(dir).filePath(QStringLiteral("focus-skin%1-%2.png").arg(skin).arg(control))));
        }
        // At least a ring round the control: its perimeter; and as much in
        // dark pixels, since the skinned controls sit on light faces.
        const int perimeter = 2 * (w->width() + w->height());
        QVERIFY2(changed >= perimeter && dark >= perimeter,
                 qPrintable(QStringLiteral("changed %1, dark %2, perimeter %3")
                                .arg(changed)
                                .arg(dark)
                                .arg(perimeter)));
    }
};

MELVARO_TEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
