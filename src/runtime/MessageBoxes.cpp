#include "runtime/Runtime.h"
#include "runtime/skin/SkinMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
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

// A message box with the program's Chinese button captions; the property
// "melvaroAnswer" of each button holds its answer code.
void setUpBox(QMessageBox& msg, const QString& text, int buttons, const QString& title) {
    msg.setWindowTitle(title.isEmpty() ? QStringLiteral("信息：") : title);
    msg.setText(text);
    msg.setTextFormat(Qt::PlainText);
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
    msg.exec();
    return answerOf(msg, buttons);
}

void Runtime::ShowMessageBoxAsync(const QString& text, int buttons, const QString& title,
                                  std::function<void(int answer)> done) {
    auto* msg = new QMessageBox;
    setUpBox(*msg, text, buttons, title);
    msg->setWindowModality(Qt::NonModal);
    msg->setAttribute(Qt::WA_DeleteOnClose);
    connect(msg, &QMessageBox::finished, this, [msg, buttons, done = std::move(done)] {
        if (done) {
            done(answerOf(*msg, buttons));
        }
    });
    msg->show();
}

void Runtime::ShowSkinnedMessageBox(const QString& text, int /*buttons*/, const QString& title,
                                    const ByteSet& icon) {
    skin::SkinMessageBox box(text, title, icon);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace melvaro
