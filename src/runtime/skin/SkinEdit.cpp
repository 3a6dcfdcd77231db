#include "runtime/skin/SkinEdit.h"

#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinStyle.h"
#include "shared/TextLines.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace melvaro::skin {

namespace {

// "宋体" where it exists, else the desktop's CJK serif font.
QFont editorFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
    font.setPointSize(12);
    font.setWeight(QFont::Normal); // not the bold of the page it sits on
    return font;
}

// Qt key codes as the virtual key codes handlers compare with (13 is Enter).
int virtualKey(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Space:
        return 32;
    default:
        break;
    }
    // Qt's codes for letters and digits equal upper-case ASCII, so they pass through unchanged:
    // the A key gives 65 with or without Shift.
    if (e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) {
        return e.key();
    }
    if (e.key() >= Qt::Key_0 && e.key() <= Qt::Key_9) {
        return e.key();
    }
    // Other keys use the platform's own code; Qt's code stands in when the event carries none, as
    // a synthesized one may.
    return int(e.nativeVirtualKey() != 0 ? e.nativeVirtualKey() : quint32(e.key()));
}

// HSL lightness is the mean of the largest and smallest channel: white gives 1.0 and counts as
// light, pure yellow (255, 255, 0) gives 0.5 and does not.
bool isLight(const QColor& c) {
    return c.lightnessF() > 0.75;
}

// Wrapping at word boundaries costs the square of a paragraph's length when
// it has no spaces (each line looks ahead for the end of the word); past this
// many characters the box wraps anywhere, which stays linear.
constexpr qsizetype kWordWrapLongest = 4096;

} // namespace

SkinEdit::SkinEdit(const QString& content, bool multiLine, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // Room round the text for the focus mark.
    layout->setContentsMargins(4, 4, 4, 4);
    if (multiLine) {
        text_ = new QPlainTextEdit(this);
        text_->setFont(editorFont());
        text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        text_->setFrameShape(QFrame::NoFrame);
        text_->setPlainText(content);
        // Tab moves on, as in any form, so the keyboard can leave the box;
        // Ctrl+Tab writes a tab.
        text_->setTabChangesFocus(true);
        text_->installEventFilter(this);
        layout->addWidget(text_);
    } else {
        line_ = new QLineEdit(this);
        line_->setFont(uiFont(9));
        line_->setFrame(false);
        line_->setText(content);
        line_->installEventFilter(this);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->addWidget(line_);
    }
    setFocusProxy(editor()); // focusing the box focuses its text
    applyColours();
}

QWidget* SkinEdit::editor() const {
    return line_ != nullptr ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(text_);
}

QString SkinEdit::content() const {
    return line_ != nullptr ? line_->text() : text_->toPlainText();
}

void SkinEdit::setContent(const QString& text) {
    if (line_ != nullptr) {
        line_->setText(text);
    } else {
        // The wrap mode is set before the text, so the new text is not first laid out under the
        // old mode. A longest line of 4096 still wraps at words, 4097 wraps anywhere.
        text_->setWordWrapMode(LongestLine(text) > kWordWrapLongest
                                   ? QTextOption::WrapAnywhere
                                   : QTextOption::WrapAtWordBoundaryOrAnywhere);
        text_->setPlainText(text);
    }
}

// Returns false only for an index it does not know; a known one counts as written even where it
// has no visible effect.
bool SkinEdit::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Edit::Content:
        setContent(value.toString());
        return true;
    case prop::Edit::ScrollBarMode:
        // Kept for a single-line box too, so that readProperty gives back what was written. 0
        // hides the bar, any other value shows it on overflow.
        scrollBarMode_ = value.toInt();
        if (text_ != nullptr) {
            text_->setVerticalScrollBarPolicy(scrollBarMode_ == 0 ? Qt::ScrollBarAlwaysOff
                                                                  : Qt::ScrollBarAsNeeded);
            text_->updateGeometry();
        }
        return true;
    case prop::Edit::TextColour:
        colour_ = value.toUInt();
        applyColours();
        return true;
    case prop::Edit::Visible:
        setVisible(value.toBool());
        return true;
    default:
        return false;
    }
}

std::optional<QVariant> SkinEdit::readProperty(int index) const {
    switch (index) {
    case prop::Edit::Content:
        return content();
    case prop::Edit::ScrollBarMode:
        return scrollBarMode_;
    case prop::Edit::TextColour:
        return colour_;
    case prop::Edit::Visible:
        // Asks for the box's own shown state relative to its parent; isVisible() would say false
        // whenever the window itself is hidden.
        return isVisibleTo(parentWidget());
    default:
        return std::nullopt;
    }
}

void SkinEdit::applyColours() {
    const QColor text = fromColorRef(colour_);
    // Very light text gets a dark backdrop so that white text stays readable.
    const QColor base = isLight(text) ? QColor(28, 34, 44, 235) : QColor(255, 255, 255, 245);
    QWidget* inner = editor();
    QPalette pal = inner->palette();
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::Window, base);
    pal.setColor(QPalette::Highlight, accent());
    pal.setColor(QPalette::HighlightedText, Qt::white);
    inner->setPalette(pal);
    inner->setAutoFillBackground(true);
    if (text_ != nullptr) {
        // The multi-line widget draws its text on a separate viewport widget, which needs the same
        // palette and background fill.
        text_->viewport()->setPalette(pal);
        text_->viewport()->setAutoFillBackground(true);
    }
    update();
}

bool SkinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        update(); // the border shows the focus
    }
    if (watched == text_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            text_->insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    if (watched == editor() && keyHook_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int down = event->type() == QEvent::KeyPress ? 1 : 0;
        const std::optional<bool> handled = keyHook_(virtualKey(*key), down, key->isAutoRepeat());
        if (handled.has_value() && !*handled) {
            event->accept();
            return true; // the box drops this transition
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SkinEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = editor()->hasFocus();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(path, editor()->palette().color(QPalette::Base));
    p.setPen(QPen(QColor(0, 0, 0, 80), 1.0));
    p.drawPath(path);
    if (focused) {
        paintFocusRing(p, QRectF(rect()), 4.0);
    }
}

} // namespace melvaro::skin
