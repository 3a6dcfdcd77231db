#include "runtime/Runtime.h"
#include "runtime/skin/SkinMessageBox.h"
#include "shared/NestedLoop.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdlib>

// The runtime's message boxes: the plain one (blocking or not), the skinned
// one, and the fatal error box.
namespace melvaro {

void DefaultFatalError(const QString& message, std::optional<int> code) {
    QString text = QStringLiteral("运行时出错!\n");
    if (code.has_value()) {
        text += QStringLiteral("错误代码：%1\n").arg(*code);
    }
    text += QStringLiteral("错误信息：") + message;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("运行时出错!"), text);
        box.setTextFormat(Qt::PlainText);
        const NestedLoop loop(nullptr, [&box] { box.reject(); });
        box.exec();
    } else {
        qCritical("%s", qUtf8Printable(text));
    }
    std::exit(EXIT_FAILURE);
}

namespace {

struct BoxChoice {
    const char16_t* caption;
    QMessageBox::ButtonRole role;
    int answer;
};

std::vector<BoxChoice> boxChoices(int buttons) {
    switch (buttons) {
    case box::OkCancel:
        return {{u"确定", QMessageBox::AcceptRole, box::AnswerOk},
                {u"取消", QMessageBox::RejectRole, box::AnswerCancel}};
    case box::AbortRetryIgnore:
        return {{u"中止", QMessageBox::RejectRole, box::AnswerAbort},
                {u"重试", QMessageBox::AcceptRole, box::AnswerRetry},
                {u"忽略", QMessageBox::AcceptRole, box::AnswerIgnore}};
    case box::YesNoCancel:
        return {{u"是", QMessageBox::YesRole, box::AnswerYes},
                {u"否", QMessageBox::NoRole, box::AnswerNo},
                {u"取消", QMessageBox::RejectRole, box::AnswerCancel}};
    case box::YesNo:
        return {{u"是", QMessageBox::YesRole, box::AnswerYes},
                {u"否", QMessageBox::NoRole, box::AnswerNo}};
    case box::RetryCancel:
        return {{u"重试", QMessageBox::AcceptRole, box::AnswerRetry},
                {u"取消", QMessageBox::RejectRole, box::AnswerCancel}};
    default:
        return {{u"确定", QMessageBox::AcceptRole, box::AnswerOk}};
    }
}

// Room a box needs besides its text: title bar, buttons, margins.
constexpr int kBoxChrome = 200;
// More than any screen shows in a box; longer texts are cut before measuring.
constexpr qsizetype kLongestMeasured = 10000;

// Boxes open on the primary screen, as the main window does. Qt would put a
// box without a parent on the monitor under the pointer.
QRect screenArea(const QWidget& /*box*/) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// Centred on the primary screen by its frame (or, before it is shown, by the
// size it asks for). Moving a dialog before it is shown also keeps Qt from
// placing it by the pointer.
void centreOnPrimary(QWidget& box) {
    const QRect area = screenArea(box);
    const QSize size = box.isVisible() ? box.frameGeometry().size() : box.sizeHint();
    box.move(area.left() + (area.width() - size.width()) / 2,
             area.top() + (area.height() - size.height()) / 2);
}

// A framing window manager (openbox) makes the frame at the screen's corner
// and moves it to the asked place afterwards; Qt can keep the corner as the
// box's place (see WindowHost::showEvent). Once the box is on the screen it
// asks for its place again, which the window manager answers with the real
// one.
class PlaceAgainWhenShown : public QObject {
public:
    explicit PlaceAgainWhenShown(QWidget& box) : QObject(&box), box_(box) {
        box.winId();
        box.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && box_.windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            centreOnPrimary(box_);
        }
        return false;
    }

private:
    QWidget& box_;
};

// Where a cut at position keeps surrogate pairs whole.
qsizetype wholeCharacters(const QString& text, qsizetype position) {
    if (position > 0 && position < text.size() && text[position].isLowSurrogate()) {
        return position - 1;
    }
    return position;
}

QString cutAt(const QString& text, qsizetype length) {
    return text.left(wholeCharacters(text, length)) + QStringLiteral("…");
}

// The text as much of it as the box can show on its screen. Limits on
// characters and lines do not bound pixels (a line of wide characters wraps
// into several), so the text is measured as the box wraps it, at the
// narrowest width the box gives it.
QString fitToScreen(QMessageBox& msg, const QString& text) {
    const QRect area = screenArea(msg);
    const QLabel* label = msg.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics(label != nullptr ? label->font() : msg.font());
    const int width = std::max(100, std::min(area.width() / 2, 500) - 60);
    const int most = std::max(3 * metrics.lineSpacing(), area.height() - kBoxChrome);
    const auto height = [&](const QString& t) {
        return metrics
            .boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                          t)
            .height();
    };
    QString whole = text.size() > kLongestMeasured ? cutAt(text, kLongestMeasured) : text;
    if (height(whole) <= most) {
        return whole;
    }
    qsizetype fits = 0;
    qsizetype over = whole.size();
    while (over - fits > 1) {
        const qsizetype middle = fits + (over - fits) / 2;
        (height(cutAt(whole, middle)) <= most ? fits : over) = middle;
    }
    return cutAt(whole, fits);
}

// The box lays itself out as it is shown; should the measure above have
// been off, the text is cut further until the box fits, and the box is
// moved onto the screen.
void keepOnScreen(QMessageBox& msg) {
    const QRect area = screenArea(msg);
    for (int tries = 0; tries < 8 && msg.frameGeometry().height() > area.height(); ++tries) {
        const QString text = msg.text();
        msg.setText(cutAt(text, text.size() * 2 / 3));
    }
    centreOnPrimary(msg);
    const QRect frame = msg.frameGeometry();
    if (!area.contains(frame)) {
        msg.move(std::clamp(frame.left(), area.left(),
                            std::max(area.left(), area.right() - frame.width())),
                 std::clamp(frame.top(), area.top(),
                            std::max(area.top(), area.bottom() - frame.height())));
    }
}

// A message box with the program's Chinese button captions; the property
// "melvaroAnswer" of each button holds its answer code.
void setUpBox(QMessageBox& msg, const QString& text, int buttons, const QString& title) {
    msg.setWindowTitle(title.isEmpty() ? QStringLiteral("信息：") : title);
    msg.setTextFormat(Qt::PlainText);
    msg.ensurePolished();
    msg.setText(fitToScreen(msg, text));
    for (const BoxChoice& c : boxChoices(buttons)) {
        QPushButton* b = msg.addButton(QString::fromUtf16(c.caption), c.role);
        b->setProperty("melvaroAnswer", c.answer);
    }
}

int answerOf(const QMessageBox& msg, int buttons) {
    if (const QAbstractButton* clicked = msg.clickedButton()) {
        return clicked->property("melvaroAnswer").toInt();
    }
    // Closed with Esc or the title bar's close button.
    if (buttons == box::Ok) {
        return box::AnswerOk;
    }
    return buttons == box::YesNo ? box::AnswerNo : box::AnswerCancel;
}

} // namespace

int Runtime::ShowMessageBox(const QString& text, int buttons, const QString& title) {
    QMessageBox msg;
    setUpBox(msg, text, buttons, title);
    msg.setWindowModality(Qt::ApplicationModal);
    centreOnPrimary(msg);
    new PlaceAgainWhenShown(msg);
    QTimer::singleShot(0, &msg, [&msg] { keepOnScreen(msg); });
    {
        // Closed as with Esc when its window or the program ends meanwhile.
        const NestedLoop loop(HandlerWindow(), [&msg] { msg.reject(); });
        msg.exec();
    }
    return answerOf(msg, buttons);
}

QWidget* Runtime::ShowMessageBoxAsync(const QString& text, int buttons, const QString& title,
                                      std::function<void(int answer)> done) {
    auto* msg = new QMessageBox;
    setUpBox(*msg, text, buttons, title);
    msg->setWindowModality(Qt::NonModal);
    msg->setAttribute(Qt::WA_DeleteOnClose);
    centreOnPrimary(*msg);
    new PlaceAgainWhenShown(*msg);
    connect(msg, &QMessageBox::finished, this, [msg, buttons, done = std::move(done)] {
        if (done) {
            done(answerOf(*msg, buttons));
        }
    });
    msg->show();
    keepOnScreen(*msg);
    // Closed with the program, if still open then.
    std::erase_if(boxes_, [](const QPointer<QWidget>& b) { return b.isNull(); });
    boxes_.emplace_back(msg);
    return msg;
}

void Runtime::ShowSkinnedMessageBox(const QString& text, int /*buttons*/, const QString& title,
                                    const ByteSet& icon) {
    skin::SkinMessageBox box(text, title, icon);
    box.setWindowModality(Qt::ApplicationModal);
    centreOnPrimary(box);
    new PlaceAgainWhenShown(box);
    const NestedLoop loop(HandlerWindow(), [&box] { box.reject(); });
    box.exec();
}

} // namespace melvaro
