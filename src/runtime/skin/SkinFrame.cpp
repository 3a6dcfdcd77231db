#include "runtime/skin/SkinFrame.h"

#include "runtime/PropertyIndex.h"
#include "runtime/skin/FrameParts.h"
#include "runtime/skin/SkinStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace melvaro::skin {

SkinFrame::SkinFrame(const QString& title, const ByteSet* background, QWidget* parent)
    : QWidget(parent), title_(title), titlePart_(new FrameTitle(this)),
      minimizePart_(new FrameButton(QStringLiteral("最小化"), this)),
      closePart_(new FrameButton(QStringLiteral("关闭"), this)) {
    setFont(uiFont(9, true));
    setMouseTracking(true);
    if (background != nullptr) {
        backgroundBytes_ = *background;
    }
    titlePart_->setTitle(title);
    connect(minimizePart_, &QAbstractButton::clicked, this, &SkinFrame::minimizeRequested);
    connect(closePart_, &QAbstractButton::clicked, this, &SkinFrame::closeRequested);
    placeTitleParts();
}

QAbstractButton* SkinFrame::minimizeButton() const {
    return minimizePart_;
}

QAbstractButton* SkinFrame::closeButton() const {
    return closePart_;
}

// The parts stand where the title bar draws them, and only those the bar
// shows are there (a hidden button leaves the Tab order).
void SkinFrame::placeTitleParts() {
    const int right = controlButtons_ ? minimizeButtonRect().left() : width() - 1;
    titlePart_->setGeometry(1, 1, qMax(0, right - 1), kTitleBarHeight - 1);
    titlePart_->setVisible(titleShown_);
    minimizePart_->setGeometry(minimizeButtonRect());
    closePart_->setGeometry(closeButtonRect());
    minimizePart_->setVisible(controlButtons_ && minimizable_);
    closePart_->setVisible(controlButtons_);
}

void SkinFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTitleParts();
}

void SkinFrame::setTitleIcon(const ByteSet& icon) {
    titleIcon_ = pixmapFrom(icon);
    update();
}

void SkinFrame::setMinimizable(bool minimizable) {
    minimizable_ = minimizable;
    placeTitleParts();
    update();
}

void SkinFrame::setTitleShown(bool shown) {
    titleShown_ = shown;
    placeTitleParts();
    update();
}

// In a frame 400 wide this covers columns 360 to 398, leaving column 399 to the border line.
QRect SkinFrame::closeButtonRect() const {
    return {width() - 1 - 39, 1, 39, 20};
}

// Sits directly left of the close button: columns 332 to 359 in a frame 400 wide.
QRect SkinFrame::minimizeButtonRect() const {
    return {closeButtonRect().left() - 28, 1, 28, 20};
}

bool SkinFrame::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Frame::Background:
        // The frame keeps its own decoded copy; bytes it cannot decode leave
        // it without a picture.
        background_ = QPixmap();
        metafileDrawing_.reset();
        backgroundBytes_ = value.value<ByteSet>();
        decodeBackground();
        break;
    case prop::Frame::PictureMode:
        pictureMode_ = value.toInt();
        break;
    case prop::Frame::ControlButtons:
        controlButtons_ = value.toBool();
        hovered_ = pressed_ = Part::None;
        placeTitleParts();
        break;
    case prop::Frame::TitleColour:
        titleColour_ = value.toUInt();
        break;
    case prop::Frame::TitleText:
        title_ = value.toString();
        titlePart_->setTitle(title_);
        break;
    default:
        return false;
    }
    update();
    return true;
}

// The background can be written but not read back, as its bytes are released once they have been
// decoded.
std::optional<QVariant> SkinFrame::readProperty(int index) const {
    switch (index) {
    case prop::Frame::PictureMode:
        return pictureMode_;
    case prop::Frame::ControlButtons:
        return controlButtons_;
    case prop::Frame::TitleColour:
        return titleColour_;
    case prop::Frame::TitleText:
        return title_;
    default:
        return std::nullopt;
    }
}

// The buttons are tested first because they lie inside the title band. A hidden button falls
// through to Title, so its place can be used for dragging. Row 27 still counts as title, row 28
// does not.
SkinFrame::Part SkinFrame::partAt(const QPoint& pos) const {
    if (controlButtons_) {
        if (closeButtonRect().contains(pos)) {
            return Part::Close;
        }
        if (minimizable_ && minimizeButtonRect().contains(pos)) {
            return Part::Minimize;
        }
    }
    return pos.y() < kTitleBarHeight ? Part::Title : Part::None;
}

void SkinFrame::decodeBackground() {
    // Decoded once, at the size it is drawn; the bytes are not kept. The
    // form's picture waits for the first paint, when the frame has its size.
    if (backgroundBytes_.isEmpty() || width() <= 2 || height() <= 2) {
        return;
    }
    // Leaves out the one-pixel margin on each side: a 400 by 300 frame gets a 398 by 298 picture.
    const QSize size(width() - 2, height() - 2);
    if (SniffMetafile(backgroundBytes_.bytes()) != MetafileKind::None) {
        // Drawn by the sandboxed helper; the window shows no picture until
        // its answer comes, and none when it fails.
        metafileDrawing_ = std::make_unique<MetafileRender>(
            MetafileMemoryFile(backgroundBytes_.bytes()), size,
            [this](const QSize& drawn, const QByteArray& pixels) {
                if (!pixels.isEmpty()) {
                    // A copy: the image would only borrow the answer's bytes,
                    // which go when this call returns, and the pixmap may
                    // share the image's memory.
                    background_ = QPixmap::fromImage(
                        QImage(reinterpret_cast<const uchar*>(pixels.constData()), drawn.width(),
                               drawn.height(), QImage::Format_ARGB32_Premultiplied)
                            .copy());
                    update();
                }
            });
        // Clearing the bytes also stops the next paint from starting a second request while this
        // one is still running.
        backgroundBytes_ = ByteSet();
        return;
    }
    // The bytes are dropped even if this gives a null pixmap, so a picture that fails is not tried
    // again on each paint.
    background_ = pixmapFrom(backgroundBytes_, size);
    backgroundBytes_ = ByteSet();
}

void SkinFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect inner(1, 1, width() - 2, height() - 2);
    // Must run before background_ is tested, as it may fill it during this very paint.
    decodeBackground();
    if (!background_.isNull()) {
        if (pictureMode_ == 1) {
            p.drawPixmap(inner, background_); // stretched, aspect ratio not kept
        } else {
            p.drawTiledPixmap(inner, background_);
        }
    } else {
        QLinearGradient g(inner.topLeft(), inner.bottomRight());
        g.setColorAt(0, QColor(0x3a, 0x4a, 0x5c));
        g.setColorAt(1, QColor(0x1e, 0x27, 0x33));
        p.fillRect(inner, g);
    }
    p.setPen(QColor(0, 0, 0, 140));
    // A one-pixel outline covers one column and row more than its rectangle's size, hence the
    // minus one to stay inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    paintTitleBar(p);
    if (!painted_) {
        // Set before the signal, so a slot that causes another paint does not make it fire twice.
        painted_ = true;
        emit firstPainted();
    }
}

void SkinFrame::paintTitleBar(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect bar(1, 1, width() - 2, kTitleBarHeight - 1);
    QLinearGradient g(bar.topLeft(), bar.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255, 205));
    g.setColorAt(1, QColor(255, 255, 255, 150));
    p.fillRect(bar, g);
    p.setPen(QColor(255, 255, 255, 120));
    p.drawLine(bar.bottomLeft(), bar.bottomRight());

    int x = 7;
    if (!titleIcon_.isNull()) {
        p.drawPixmap(QRect(x, 4, 20, 20), titleIcon_);
        x += 26;
    }
    p.setFont(font());
    p.setPen(fromColorRef(titleColour_));
    // The title ends 8 pixels before the minimize button's place, whether or not that button is
    // shown. At width 400 that is 324 with buttons and 392 without; with an icon the text starts
    // at 33, leaving 291 pixels.
    const int right = controlButtons_ ? minimizeButtonRect().left() - 8 : width() - 8;
    const QString shown =
        titleShown_ ? p.fontMetrics().elidedText(title_, Qt::ElideRight, right - x) : QString();
    p.drawText(QRect(x, 1, right - x, kTitleBarHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
               shown);
    if (controlButtons_) {
        if (minimizable_) {
            paintControlButton(p, minimizeButtonRect(), Part::Minimize);
        }
        paintControlButton(p, closeButtonRect(), Part::Close);
    }
    p.restore();
}

void SkinFrame::paintControlButton(QPainter& p, const QRect& r, Part part) {
    const bool hot = hovered_ == part;
    // The button looks pressed only while the pointer is on it, so sliding off shows that letting
    // go there will do nothing.
    const bool down = pressed_ == part && hot;
    QColor fill(0, 0, 0, 0);
    if (part == Part::Close && hot) {
        fill = down ? QColor(0xb8, 0x1d, 0x1d) : QColor(0xe0, 0x3a, 0x3a);
    } else if (hot) {
        fill = down ? QColor(0, 0, 0, 70) : QColor(255, 255, 255, 170);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.fillPath(path, fill);
    const QColor glyph = (part == Part::Close && hot) ? QColor(Qt::white) : textColour();
    p.setPen(QPen(glyph, 1.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(r).center();
    if (part == Part::Minimize) {
        p.drawLine(QPointF(c.x() - 5, c.y() + 3), QPointF(c.x() + 5, c.y() + 3));
    } else {
        p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
        p.drawLine(QPointF(c.x() + 4.5, c.y() - 4.5), QPointF(c.x() - 4.5, c.y() + 4.5));
    }
}

void SkinFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Part part = partAt(event->position().toPoint());
    pressed_ = part;
    if (part == Part::Title) {
        QWindow* handle = window()->windowHandle();
        // No window manager moves a window that bypasses it.
        const bool unmanaged = window()->windowFlags().testFlag(Qt::BypassWindowManagerHint);
        if (handle == nullptr || unmanaged || !handle->startSystemMove()) {
            manualDrag_ = true;
            dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
        }
    }
    update();
}

void SkinFrame::mouseMoveEvent(QMouseEvent* event) {
    if (manualDrag_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    const Part part = partAt(event->position().toPoint());
    // The title has no hover look, so it counts as None and moving along it causes no repaint.
    const Part hot = (part == Part::Minimize || part == Part::Close) ? part : Part::None;
    if (hot != hovered_) {
        hovered_ = hot;
        update(QRect(minimizeButtonRect().topLeft(), closeButtonRect().bottomRight()));
    }
}

void SkinFrame::mouseReleaseEvent(QMouseEvent* event) {
    manualDrag_ = false;
    // Saved before the reset, because the test below needs the part where the press began. A
    // button fires only when press and release hit the same part.
    const Part pressed = pressed_;
    pressed_ = Part::None;
    update();
    if (event->button() != Qt::LeftButton || pressed != partAt(event->position().toPoint())) {
        return;
    }
    if (pressed == Part::Minimize) {
        emit minimizeRequested();
    } else if (pressed == Part::Close) {
        emit closeRequested();
    }
}

void SkinFrame::leaveEvent(QEvent* event) {
    // No more move events come once the pointer is outside, so the highlight has to be cleared
    // here.
    hovered_ = Part::None;
    update();
    QWidget::leaveEvent(event);
}

} // namespace melvaro::skin
