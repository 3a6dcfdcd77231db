// The window runtime's rules, on a small form of its own.
#include "runtime/PropertyIndex.h"
#include "runtime/Runtime.h"
#include "runtime/skin/SkinEdit.h"
#include "runtime/skin/SkinFrame.h"
#include "runtime/skin/SkinStyle.h"
#include "shared/ByteSet.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace melvaro;

namespace {

struct FatalError {
    QString message;
};

const QString W = QStringLiteral("TestWindow");

FormDef testForm() {
    FormDef form;
    form.name = W;
    form.size = {400, 300};
    form.caption = QStringLiteral("测试窗口");
    form.controls = {
        {QStringLiteral("皮肤"),
         ControlKind::Frame,
         {},
         {0, 0},
         {400, 300},
         QStringLiteral("标题")},
        {QStringLiteral("按钮"),
         ControlKind::Button,
         {},
         {10, 40},
         {80, 26},
         QStringLiteral("按钮")},
        {QStringLiteral("输入框"),
         ControlKind::Edit,
         {},
         {10, 80},
         {160, 26},
         QStringLiteral("abc")},
        {QStringLiteral("分组"),
         ControlKind::Group,
         {},
         {10, 120},
         {300, 100},
         QStringLiteral("分组")},
        {QStringLiteral("选项1"),
         ControlKind::Radio,
         QStringLiteral("分组"),
         {10, 40},
         {60, 26},
         QStringLiteral("一"),
         init::Checked},
        {QStringLiteral("选项2"),
         ControlKind::Radio,
         QStringLiteral("分组"),
         {80, 40},
         {60, 26},
         QStringLiteral("二")},
        {QStringLiteral("内组"),
         ControlKind::Group,
         QStringLiteral("分组"),
         {150, 10},
         {140, 80},
         {}},
        {QStringLiteral("选项3"),
         ControlKind::Radio,
         QStringLiteral("内组"),
         {5, 40},
         {60, 26},
         QStringLiteral("三"),
         init::Checked},
    };
    form.menus = {MenuDef{QStringLiteral("菜单"),
                          {{QStringLiteral("标题项"), true},
                           {QStringLiteral("可选项")},
                           {QStringLiteral("隐藏项"), false, true},
                           {QStringLiteral("-")},
                           {QStringLiteral("最后一项")}}}};
    return form;
}

} // namespace

class RuntimeTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Runtime> rt;
    int created = 0;

    void newRuntime() {
        rt = std::make_unique<Runtime>();
        rt->SetFatalErrorHandler(
            [](const QString& message, std::optional<int>) { throw FatalError{message}; });
        rt->RegisterForm(testForm());
        created = 0;
        rt->RegisterHandler({W, W, event::WindowCreated, [this](Runtime&, const EventArgs&) {
                                 ++created;
                                 return EventResult{};
                             }});
    }

private slots:
    void init() { newRuntime(); }
    void cleanup() { rt.reset(); }

    void commonWritesToAnUnloadedWindowApplyWhenItLoads() {
        rt->SetProperty(W, QStringLiteral("按钮"), prop::Common::Visible, false);
        rt->SetProperty(W, QStringLiteral("按钮"), prop::Common::Left, 120);
        QVERIFY(!rt->IsLoaded(W));
        rt->LoadWindow(W);
        auto* button = rt->Window(W)->findChild<QWidget*>(QStringLiteral("按钮"));
        QVERIFY(button != nullptr);
        QVERIFY(!button->isVisibleTo(rt->Window(W)));
        QCOMPARE(button->x(), 120);
        QCOMPARE(rt->GetProperty(W, QStringLiteral("按钮"), prop::Common::Left).toInt(), 120);
    }

    void otherWritesToAnUnloadedWindowAreFatal() {
        try {
            rt->SetProperty(W, QStringLiteral("输入框"), prop::Edit::Content, QStringLiteral("x"));
            QFAIL("no fatal error");
        } catch (const FatalError& e) {
            QCOMPARE(e.message, QStringLiteral("指定窗口尚未载入"));
        }
    }

    void aMissingStartWindowIsFatal() {
        try {
            rt->LoadStartWindow(QStringLiteral("NoSuchWindow"));
            QFAIL("no fatal error");
        } catch (const FatalError& e) {
            QCOMPARE(e.message, QStringLiteral("载入启动窗口失败"));
        }
    }

    void frameButtonsFollowTheirProperty() {
        rt->LoadWindow(W);
        auto* frame = rt->Window(W)->findChild<skin::SkinFrame*>(QStringLiteral("皮肤"));
        const QPoint close = frame->closeButtonRect().center();
        rt->SetProperty(W, QStringLiteral("皮肤"), prop::Frame::ControlButtons, false);
        QTest::mouseClick(frame, Qt::LeftButton, {}, close);
        QVERIFY(rt->IsLoaded(W)); // hidden buttons are inert
        rt->SetProperty(W, QStringLiteral("皮肤"), prop::Frame::TitleText,
                        QStringLiteral("新标题"));
        rt->SetProperty(W, QStringLiteral("皮肤"), prop::Frame::TitleColour, 0x0000FFu);
        QCOMPARE(frame->title(), QStringLiteral("新标题"));
        QCOMPARE(rt->GetProperty(W, QStringLiteral("皮肤"), prop::Frame::TitleColour).toUInt(),
                 0x0000FFu);
        rt->SetProperty(W, QStringLiteral("皮肤"), prop::Frame::ControlButtons, true);
        QVERIFY(QTest::qWaitForWindowExposed(rt->Window(W)));
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->minimizeButtonRect().center());
        QTRY_COMPARE(rt->GetProperty(W, W, prop::Window::State).toInt(),
                     prop::WindowState::Minimized);
        rt->SetProperty(W, W, prop::Window::State, prop::WindowState::Normal);
        QTRY_COMPARE(rt->GetProperty(W, W, prop::Window::State).toInt(), prop::WindowState::Normal);
        QSignalSpy unloaded(rt.get(), &Runtime::windowUnloaded);
        QTest::mouseClick(frame, Qt::LeftButton, {}, close);
        QCOMPARE(unloaded.count(), 1);
    }

    // A background is one of the picture dialog's bitmap types (metafiles
    // go to their helper); whatever else a plugin could read is no picture,
    // and an SVG above all is not even parsed on this thread: its parser
    // would complain of the reference to nothing.
    void framePicturesAreTheDialogsBitmapTypes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("picture");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        for (const char* format : {"PNG", "BMP", "JPEG", "TIFF", "ICO"}) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(image.save(&buffer, format));
            QTest::newRow(format) << bytes << true;
        }
        // Qt writes no GIF: one white pixel.
        QTest::newRow("GIF") << QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401"
                                                    "000000002c00000000010001000002024401003b")
                             << true;
        QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" "
                                           "height=\"30\"><rect width=\"40\" height=\"30\" "
                                           "fill=\"url(#nowhere)\"/></svg>")
                             << false;
    }
    void framePicturesAreTheDialogsBitmapTypes() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, picture);
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
        const QPixmap pixmap = skin::pixmapFrom(
            ByteSet::fromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         std::size_t(bytes.size()))),
            QSize(80, 60));
        qInstallMessageHandler(previous);
        QCOMPARE(messages, QStringList());
        QCOMPARE(!pixmap.isNull(), picture);
    }

    void loadingTwiceCreatesOnceAndRestores() {
        rt->LoadWindow(W);
        QWidget* first = rt->Window(W);
        first->showMinimized();
        QTRY_VERIFY(first->isMinimized());
        rt->LoadWindow(W);
        QCOMPARE(rt->Window(W), first);
        QCOMPARE(created, 1);
        QTRY_VERIFY(!first->isMinimized());
    }

    void unloadRunsAfterTheHandlerReturns() {
        rt->LoadWindow(W);
        bool loadedInsideHandler = false;
        rt->RegisterHandler(
            {W, QStringLiteral("按钮"), event::Click, [&](Runtime& r, const EventArgs&) {
                 r.UnloadWindow(W);
                 loadedInsideHandler = r.IsLoaded(W);
                 return EventResult{};
             }});
        QSignalSpy unloaded(rt.get(), &Runtime::windowUnloaded);
        QTest::mouseClick(rt->Window(W)->findChild<QWidget*>(QStringLiteral("按钮")),
                          Qt::LeftButton);
        QVERIFY(loadedInsideHandler);
        QVERIFY(rt->IsLoaded(W));
        QTRY_COMPARE(unloaded.count(), 1);
        QVERIFY(!rt->IsLoaded(W));
    }

    void loopEndsWithTheLastLoadedWindowNotTheLastVisibleOne() {
        rt->LoadWindow(W);
        bool stillRunningWhileHidden = false;
        QTimer::singleShot(0, rt.get(), [&] {
            rt->SetProperty(W, W, prop::Window::Visible, false);
            // A hidden window keeps the loop alive: this still runs afterwards.
            QTimer::singleShot(50, rt.get(), [&] {
                stillRunningWhileHidden = rt->IsLoaded(W);
                rt->UnloadWindow(W);
            });
        });
        QCOMPARE(rt->RunMessageLoop(), 0);
        QVERIFY(stillRunningWhileHidden);
        QVERIFY(rt->LoadedWindows().empty());
    }

    void radioGroupsAreTheRadiosOfOneContainer() {
        rt->LoadWindow(W);
        auto* second = rt->Window(W)->findChild<QAbstractButton*>(QStringLiteral("选项2"));
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(rt->GetProperty(W, QStringLiteral("选项1"), prop::Radio::Checked).toBool(), false);
        QCOMPARE(rt->GetProperty(W, QStringLiteral("选项2"), prop::Radio::Checked).toBool(), true);
        // A radio in a nested container is a group of its own.
        QCOMPARE(rt->GetProperty(W, QStringLiteral("选项3"), prop::Radio::Checked).toBool(), true);
        // Clicking the selected radio keeps it selected and still raises the click.
        int clicks = 0;
        rt->RegisterHandler(
            {W, QStringLiteral("选项2"), event::Click, [&](Runtime&, const EventArgs&) {
                 ++clicks;
                 return EventResult{};
             }});
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(second->isChecked());
    }

    void keyHandlerDecidesWhetherTheBoxSeesTheKey() {
        rt->LoadWindow(W);
        std::vector<std::pair<int, int>> seen;
        rt->RegisterHandler({W, QStringLiteral("输入框"), event::Key,
                             [&](Runtime&, const EventArgs& a) -> EventResult {
                                 seen.emplace_back(a.key, a.down);
                                 if (a.key == 'X') {
                                     return false;
                                 }
                                 return std::nullopt;
                             }});
        auto* edit = rt->Window(W)->findChild<skin::SkinEdit*>(QStringLiteral("输入框"));
        auto* line = qobject_cast<QLineEdit*>(edit->editor());
        line->setFocus();
        line->end(false);
        QTest::keyClick(line, Qt::Key_D);
        QTest::keyClick(line, Qt::Key_X);
        QCOMPARE(line->text(), QStringLiteral("abcd"));
        const std::vector<std::pair<int, int>> expected{{'D', 1}, {'D', 0}, {'X', 1}, {'X', 0}};
        QCOMPARE(seen, expected);
    }

    void messageBoxAnswers_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << box::Ok << "确定" << box::AnswerOk;
        QTest::newRow("ok-cancel cancel") << box::OkCancel << "取消" << box::AnswerCancel;
        QTest::newRow("abort") << box::AbortRetryIgnore << "中止" << box::AnswerAbort;
        QTest::newRow("retry") << box::AbortRetryIgnore << "重试" << box::AnswerRetry;
        QTest::newRow("ignore") << box::AbortRetryIgnore << "忽略" << box::AnswerIgnore;
        QTest::newRow("yes") << box::YesNo << "是" << box::AnswerYes;
        QTest::newRow("no") << box::YesNoCancel << "否" << box::AnswerNo;
        QTest::newRow("retry-cancel") << box::RetryCancel << "重试" << box::AnswerRetry;
    }

    void messageBoxAnswers() {
        QFETCH(int, buttons);
        QFETCH(QString, click);
        QFETCH(int, answer);
        test::ModalDriver driver(click);
        QCOMPARE(rt->ShowMessageBox(QStringLiteral("文本"), buttons, QStringLiteral("标题")),
                 answer);
        QVERIFY(driver.answered());
        QCOMPARE(driver.box().text, QStringLiteral("文本"));
        QCOMPARE(driver.box().title, QStringLiteral("标题"));
        QVERIFY(driver.box().modal);
    }

    void messageBoxDefaultTitle() {
        test::ModalDriver driver; // closes it, as its close box would
        QCOMPARE(rt->ShowMessageBox(QStringLiteral("文本")), box::AnswerOk);
        QVERIFY(driver.answered());
        QCOMPARE(driver.box().title, QStringLiteral("信息："));
        QCOMPARE(driver.box().buttons, QStringList{QStringLiteral("确定")});
    }

    // Whatever the text, the box and its buttons stay on the screen: wide
    // characters wrap into more lines than they count.
    void messageBoxFitsTheScreen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<bool>("whole");           // shown uncut
        const QString cjkLine(200, QChar(0x97F3)); // 音
        const QString tenCjkLines = QStringList(10, cjkLine).join(u'\n');
        QTest::newRow("short") << QStringLiteral("文本") << false << true;
        QTest::newRow("ten lines of 200 wide characters") << tenCjkLines << false << false;
        QTest::newRow("the same, blocking") << tenCjkLines << true << false;
        QTest::newRow("one line of 5000 wide characters")
            << QString(5000, QChar(0x97F3)) << false << false;
        QTest::newRow("2000 short lines")
            << QStringList(2000, QStringLiteral("行")).join(u'\n') << false << false;
        QTest::newRow("one word of 20000 letters") << QString(20000, u'x') << true << false;
        QTest::newRow("surrogate pairs")
            << QString(3000, u'x').replace(u'x', QString::fromUcs4(U"\U0001F3B5")) << false
            << false;
    }

    void messageBoxFitsTheScreen() {
        QFETCH(QString, text);
        QFETCH(bool, blocking);
        QFETCH(bool, whole);
        QString shown;
        QRect area;
        QRect frame;
        int buttonsOutside = -1;
        const auto inspect = [&](QWidget* box) {
            area = box->screen()->availableGeometry();
            frame = box->frameGeometry();
            shown = qobject_cast<QMessageBox*>(box)->text();
            buttonsOutside = 0;
            for (QAbstractButton* b : qobject_cast<QMessageBox*>(box)->buttons()) {
                buttonsOutside +=
                    box->rect().contains(QRect(b->mapTo(box, QPoint(0, 0)), b->size())) ? 0 : 1;
            }
        };
        if (blocking) {
            test::ModalDriver driver(QStringLiteral("确定"));
            driver.onShown(inspect);
            rt->ShowMessageBox(text, box::Ok, QStringLiteral("标题"));
            QVERIFY(driver.answered());
        } else {
            QPointer<QWidget> box = rt->ShowMessageBoxAsync(text, box::Ok, {}, {});
            QVERIFY(box != nullptr);
            // The window manager frames and places it.
            QTRY_VERIFY(box->screen()->availableGeometry().contains(box->frameGeometry()));
            inspect(box);
            box->close();
            QTRY_VERIFY(box.isNull());
        }
        qInfo("%dx%d box on %dx%d", frame.width(), frame.height(), area.width(), area.height());
        QVERIFY(frame.height() <= area.height() && frame.width() <= area.width());
        QCOMPARE(buttonsOutside, 0);
        if (whole) {
            QCOMPARE(shown, text);
        } else {
            QVERIFY(shown.endsWith(QStringLiteral("…")));
            QVERIFY(text.startsWith(shown.chopped(1)));
            QVERIFY(!shown.chopped(1).isEmpty());
        }
    }

    void popupMenuShowsFlagsAndDispatchesTheChoice() {
        rt->LoadWindow(W);
        rt->SetProperty(W, QStringLiteral("可选项"), prop::Menu::Disabled, false);
        QString chosen;
        rt->RegisterHandler(
            {W, QStringLiteral("最后一项"), event::Click, [&](Runtime&, const EventArgs&) {
                 chosen = QStringLiteral("最后一项");
                 return EventResult{};
             }});
        QStringList captions;
        QList<bool> enabled;
        int separators = 0;
        QRect geometry;
        // The pointer has been over the window, as a user's has when a click
        // of theirs opens the popup: Qt knows where it is. (Before a popup
        // that a tray host asks for, the tray tells Qt; see tst_tray_sni.)
        QWindow* window = rt->Window(W)->windowHandle();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
        const QPoint cursor(300, 200);
        QCursor::setPos(cursor);
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu != nullptr);
            geometry = menu->geometry();
            QAction* last = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) {
                    ++separators;
                    continue;
                }
                captions << a->text();
                enabled << a->isEnabled();
                last = a;
            }
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(last).center());
        });
        rt->PopupMenu(W, QStringLiteral("菜单"));
        QCOMPARE(captions, (QStringList{"标题项", "可选项", "最后一项"}));
        QCOMPARE(enabled, (QList<bool>{false, true, true}));
        QCOMPARE(separators, 1);
        QCOMPARE(chosen, QStringLiteral("最后一项"));
        if (QCursor::pos() == cursor) { // platforms without a settable cursor skip this
            QCOMPARE(geometry.right() + 1, cursor.x() - 5);
            QCOMPARE(geometry.top(), cursor.y() - 5);
        }
    }

    void placeWindowKeepsOmittedValues() {
        rt->LoadWindow(W);
        QWidget* host = rt->Window(W);
        const QSize size = host->size();
        rt->PlaceWindow(W, 33, std::nullopt);
        QCOMPARE(host->x(), 33);
        QCOMPARE(host->size(), size);
    }
};

MELVARO_TEST_MAIN(RuntimeTest)
#include "tst_runtime.moc"
