/*
 * Builds a frameless dialog with an icon, a text and one button, and paints its title bar and
 * panel itself. The constructor does the whole layout and then fixes the size, so later events
 * only paint, move or close the box. The button and the Enter keys both end in accept(). Dragging
 * in the title band moves the window, through the window system where that works and by hand
 * otherwise.
 */
#include "runtime/skin/SkinMessageBox.h"

#include "runtime/skin/SkinControls.h"
#include "runtime/skin/SkinStyle.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace melvaro::skin {

SkinMessageBox::SkinMessageBox(const QString& text, const QString& title, const ByteSet& icon,
                               QWidget* parent)
    : QDialog(parent), text_(text), title_(title), icon_(pixmapFrom(icon)) {
    setObjectName(QStringLiteral("SkinMessageBox"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(title);
    // Lets the corners outside the rounded outline show what is behind the window.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* grid = new QGridLayout(this);
    // The layout knows nothing of the painted title bar, so the top margin makes room for it: 28 +
    // 18 = 46 pixels.
    grid->setContentsMargins(22, kTitleBarHeight + 18, 22, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("icon"));
    iconLabel->setFixedSize(32, 32);
    iconLabel->setPixmap(icon_.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    grid->addWidget(iconLabel, 0, 0, Qt::AlignTop);

    auto* textLabel = new QLabel(text, this);
    textLabel->setObjectName(QStringLiteral("text"));
    // Otherwise the label would guess the format, and a message containing tags could be shown as
    // rich text.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setFont(uiFont(10));
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = textLabel->palette();
    pal.setColor(QPalette::WindowText, textColour());
    textLabel->setPalette(pal);
    // Long lines wrap instead of widening the box past the screen.
    constexpr int kMaxTextWidth = 560;
    const QFontMetrics metrics(textLabel->font());
    // Lines are measured one by one, since the label breaks at each newline. One line over 560
    // pixels fixes the width and turns wrapping on; shorter messages keep their natural width.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) > kMaxTextWidth) {
            textLabel->setWordWrap(true);
            textLabel->setFixedWidth(kMaxTextWidth);
            break;
        }
    }
    grid->addWidget(textLabel, 0, 1);

    auto* ok = new SkinButton(QStringLiteral("确定"), nullptr, this);
    ok->setObjectName(QStringLiteral("确定"));
    ok->setFixedSize(84, 28);
    ok->setFocus();
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    grid->addLayout(row, 1, 0, 1, 2);
    setMinimumWidth(320);
    // A size of its own that cannot change: a tiling compositor (sway) tiles
    // every window that can be resized and has no parent, and the box would
    // fill the screen.
    ensurePolished();
    // The hint alone may be narrower than the minimum: 250 by 130 becomes 320 by 130.
    setFixedSize(sizeHint().expandedTo(minimumSize()));
}

void SkinMessageBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, QColor(0x2b, 0x6c, 0xa8));
    bg.setColorAt(1, QColor(0x1b, 0x3f, 0x66));
    p.fillPath(path, bg);

    QPainterPath panel;
    // The panel starts 32 pixels below the outline's top, just under the title band, and lies
    // behind the icon, text and button.
    panel.addRoundedRect(r.adjusted(8, kTitleBarHeight + 4, -8, -8), 6, 6);
    p.fillPath(panel, glassFill(236));

    p.setFont(uiFont(9, true));
    p.setPen(Qt::white);
    p.drawText(QRectF(14, 0, width() - 28, kTitleBarHeight + 2), Qt::AlignLeft | Qt::AlignVCenter,
               title_);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.drawPath(path);
}

void SkinMessageBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < kTitleBarHeight) {
        if (windowHandle() == nullptr || !windowHandle()->startSystemMove()) {
            dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
        }
    }
}

void SkinMessageBox::keyPressEvent(QKeyEvent* event) {
    // Accepts wherever the focus is, for example in the selectable text. Other keys go on to
    // QDialog, where Escape rejects.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SkinMessageBox::mouseMoveEvent(QMouseEvent* event) {
    // The offset stays null until a press has fallen back to manual dragging, so a move run by the
    // window system is not disturbed here.
    if ((event->buttons() & Qt::LeftButton) && !dragOffset_.isNull()) {
        move(event->globalPosition().toPoint() - dragOffset_);
    }
}

} // namespace melvaro::skin
