/*
 * Builds and runs the box in which a page's alert, confirm, prompt or leave question is answered.
 * The constructor lays out the parts the kind of request needs and shows the dialog at once.
 * Buttons, keys and cancel() all end in finish(), which fills answer_, hides the dialog and emits
 * finished(). Input field and checkbox exist only for some requests, so their pointers stay null
 * otherwise and are tested before use.
 */
#include "browser/PageDialog.h"

#include "browser/PageTexts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace melvaro::browser {

namespace {

// Limits on what a page can put into the dialog, so that a huge message or default text cannot
// swell it.
constexpr int kMessageChars = 2000;
constexpr int kMessageLines = 24;
constexpr int kPromptChars = 4096;
constexpr int kBoxWidth = 420;

QLabel* label(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText); // page text is never markup
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumWidth(72);
    return b;
}

} // namespace

PageDialog::PageDialog(QWidget* browser, const PageDialogRequest& request)
    : PageOverlay(browser), kind_(request.kind) {
    setObjectName(QStringLiteral("pageDialog"));
    using Kind = PageDialogRequest::Kind;

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("pageDialogBox"));
    box->setMaximumWidth(kBoxWidth);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    box->setStyleSheet(QStringLiteral(
        "#pageDialogBox { background: white; border: 1px solid #9aa4b1; border-radius: 6px; }"
        "#pageDialogTitle { font-weight: bold; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(10);

    // The leave question uses fixed wording only: the request's from and message are not shown,
    // and the blocking checkbox is left out even if the request offers it.
    const bool leave = request.kind == Kind::Leave;
    const QString title = leave ? QStringLiteral("要离开此网页吗？")
                                : PageTextForDisplay(request.from, 80, 1) + QStringLiteral(" 显示");
    const QString message = leave
                                ? QStringLiteral("您所做的更改可能不会保存。")
                                : PageTextForDisplay(request.message, kMessageChars, kMessageLines);
    column->addWidget(label(title, QStringLiteral("pageDialogTitle"), box));
    if (!message.isEmpty()) {
        column->addWidget(label(message, QStringLiteral("pageDialogMessage"), box));
    }
    if (request.kind == Kind::Prompt) {
        input_ = new QLineEdit(request.defaultText.left(kPromptChars), box);
        input_->setObjectName(QStringLiteral("pageDialogInput"));
        // The same limit holds for the page's default text, cut above, and for what the user types
        // or pastes.
        input_->setMaxLength(kPromptChars);
        column->addWidget(input_);
    }
    if (request.offersBlocking && !leave) {
        block_ = new QCheckBox(QStringLiteral("阻止此页面显示更多对话框"), box);
        block_->setObjectName(QStringLiteral("pageDialogBlock"));
        column->addWidget(block_);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = button(leave ? QStringLiteral("离开") : QStringLiteral("确定"),
                 QStringLiteral("pageDialogOk"), box);
    ok_->setDefault(true);
    buttons->addWidget(ok_);
    connect(ok_, &QPushButton::clicked, this, [this] { finish(true); });
    // An alert has nothing to refuse, so it gets the OK button alone.
    if (request.kind != Kind::Alert) {
        QPushButton* cancelButton =
            button(QStringLiteral("取消"), QStringLiteral("pageDialogCancel"), box);
        buttons->addWidget(cancelButton);
        connect(cancelButton, &QPushButton::clicked, this, [this] { finish(false); });
    }
    column->addLayout(buttons);

    // The box sits in the upper middle of the page, as browsers place theirs.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 40, 16, 16);
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(box, 1);
    centre->addStretch();
    rows->addLayout(centre);
    rows->addStretch();
    raise();
    // Must come last: showing can run showEvent() straight away, and that uses input_ and ok_.
    show();
}

void PageDialog::cancel() {
    finish(false);
}

// The first call wins; later ones, such as cancel() after a click, change nothing and emit
// nothing. An alert counts as accepted however it was closed, even with Escape.
void PageDialog::finish(bool accepted) {
    if (finished_) {
        return;
    }
    finished_ = true;
    answer_.accepted = accepted || kind_ == PageDialogRequest::Kind::Alert;
    // A cancelled prompt leaves the text empty, so accepted is what tells it from an accepted
    // empty entry.
    if (input_ != nullptr && accepted) {
        answer_.text = input_->text();
    }
    // The checkbox counts on cancel as well, so a user can refuse the question and block further
    // dialogs in one go.
    answer_.block = block_ != nullptr && block_->isChecked();
    hide();
    // Emitted after answer_ is complete and finished_ is set, so a slot can read answer() right
    // away.
    emit finished();
}

void PageDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 70)); // the page below is out of reach
}

void PageDialog::showEvent(QShowEvent* event) {
    PageOverlay::showEvent(event);
    raise();
    // With the default text selected, typing replaces it; without a field the focus goes to OK, so
    // the keyboard works at once.
    if (input_ != nullptr) {
        input_->setFocus();
        input_->selectAll();
    } else {
        ok_->setFocus();
    }
}

// Gets the keys that the focused child leaves unhandled, so Escape and Enter work for the dialog
// as a whole.
void PageDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        finish(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish(true);
        return;
    default:
        PageOverlay::keyPressEvent(event);
    }
}

} // namespace melvaro::browser
