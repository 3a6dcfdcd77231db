#include "payloads/capture/AreaSelector.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace melvaro::payloads {

namespace {

// Names the gestures the handlers below implement; change them together.
const QString kHint = QStringLiteral("拖动鼠标选择截图区域，松开完成；Esc 或右键取消");

// From the press point to the mouse, the far edges excluded: a drag of 100
// pixels selects 100 pixels.
QRect rectBetween(QPoint a, QPoint b) {
    // Works for a drag in either direction: from (50, 80) to (20, 30) gives corner (20, 30) and
    // size 30 by 50.
    return {QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())),
            QSize(qAbs(b.x() - a.x()), qAbs(b.y() - a.y()))};
}

} // namespace

AreaSelector::AreaSelector(ScreenShot shot, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      shot_(std::move(shot)) {
    setWindowTitle(QStringLiteral("区域截图"));
    // The program that loaded the module finds it by this name to cancel it.
    setObjectName(QStringLiteral("melvaroAreaSelector"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setGeometry(shot_.geometry);
}

void AreaSelector::start() {
    setGeometry(shot_.geometry);
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void AreaSelector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), shot_.image);
    // Everything but the selection is dimmed.
    QRegion dimmed(rect());
    // An empty selection removes nothing, leaving the whole picture dimmed.
    dimmed -= QRegion(selection_);
    painter.setClipRegion(dimmed);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    painter.setClipping(false);

    if (!selection_.isEmpty()) {
        painter.setPen(QPen(QColor(0x1E, 0x90, 0xFF), 2));
        // An outline reaches one pixel past the rectangle's width and height, hence the minus one.
        painter.drawRect(selection_.adjusted(0, 0, -1, -1));
        const QString size =
            QStringLiteral("%1 × %2").arg(selection_.width()).arg(selection_.height());
        const QRect label(selection_.left(), qMax(0, selection_.top() - 24), 110, 22);
        painter.fillRect(label, QColor(0, 0, 0, 170));
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, size);
    }

    const QRect hint(0, 0, width(), 34);
    painter.fillRect(hint, QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    painter.drawText(hint, Qt::AlignCenter, kHint);
}

void AreaSelector::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        finish();
        emit cancelled();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        anchor_ = event->position().toPoint();
        selection_ = QRect(anchor_, QSize(0, 0));
        update();
    }
}

void AreaSelector::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    // With the button held, moves keep coming from outside the window, so the rectangle is cut to
    // the picture's area.
    selection_ = rectBetween(anchor_, event->position().toPoint()).intersected(rect());
    update();
}

void AreaSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        return;
    }
    dragging_ = false;
    selection_ = rectBetween(anchor_, event->position().toPoint()).intersected(rect());
    update();
    // A straight horizontal or vertical drag has no area and also ends here.
    if (selection_.isEmpty()) {
        return; // a click without a drag: keep selecting
    }
    const QImage area = cropped(selection_);
    finish();
    emit areaChosen(area);
}

void AreaSelector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        finish();
        emit cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

QImage AreaSelector::cropped(const QRect& logical) const {
    // The picture may have more pixels than the window has logical ones.
    const double sx = width() > 0 ? double(shot_.image.width()) / width() : 1.0;
    const double sy = height() > 0 ? double(shot_.image.height()) / height() : 1.0;
    // With 3840 picture pixels across 1920 logical ones the scale is 2, so x 10 and width 100
    // become 20 and 200.
    const QRect device(qRound(logical.x() * sx), qRound(logical.y() * sy),
                       qRound(logical.width() * sx), qRound(logical.height() * sy));
    return shot_.image.copy(device);
}

void AreaSelector::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    hide();
}

} // namespace melvaro::payloads
