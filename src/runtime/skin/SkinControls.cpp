#include "runtime/skin/SkinControls.h"

#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinAccessible.h"
#include "runtime/skin/SkinStyle.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace melvaro::skin {

namespace {

// Picks the plate by priority: disabled (3) beats pressed (2), which beats hovered (1), then
// normal (0). A button disabled under the pointer therefore shows as disabled although hovered is
// still true.
int plateState(const QAbstractButton& b, bool hovered) {
    if (!b.isEnabled()) {
        return 3;
    }
    if (b.isDown()) {
        return 2;
    }
    return hovered ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------- SkinButton

SkinButton::SkinButton(const QString& caption, const ByteSet* icon, QWidget* parent)
    : QAbstractButton(parent) {
    setText(caption);
    setFont(uiFont(9));
    setCursor(Qt::PointingHandCursor);
    if (icon != nullptr) {
        icon_ = pixmapFrom(*icon);
    }
    setAttribute(Qt::WA_Hover);
}

bool SkinButton::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Button::Caption:
        setText(value.toString());
        return true;
    case prop::Button::Icon:
        // Unlike setText and setEnabled, replacing the pixmap tells Qt nothing, so the repaint
        // must be requested here. The icon can be written but not read back: readProperty has no
        // case for it.
        icon_ = pixmapFrom(value.value<ByteSet>());
        update();
        return true;
    case prop::Button::Disabled:
        setEnabled(!value.toBool());
        return true;
    default:
        return false;
    }
}

std::optional<QVariant> SkinButton::readProperty(int index) const {
    switch (index) {
    case prop::Button::Caption:
        return text();
    case prop::Button::Disabled:
        return !isEnabled();
    default:
        return std::nullopt;
    }
}

QSize SkinButton::sizeHint() const {
    return {80, 26};
}

void SkinButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int state = plateState(*this, hovered_);
    paintPlate(p, QRectF(rect()), state, icon_.isNull() ? 4.0 : 6.0);
    p.setFont(font());
    p.setPen(state == 3 ? disabledTextColour() : textColour());
    QRect textRect = rect();
    if (!icon_.isNull()) {
        const int side = qMin(32, height() - 2);
        const QRect iconRect(4, (height() - side) / 2, side, side);
        if (!isEnabled()) {
            p.setOpacity(0.45);
        }
        p.drawPixmap(iconRect, icon_);
        p.setOpacity(1.0);
        textRect.setLeft(iconRect.right() + 2);
    }
    const int shift = state == 2 ? 1 : 0;
    p.drawText(textRect.translated(shift, shift), Qt::AlignCenter, text());
    if (hasFocus()) {
        paintFocusRing(p, QRectF(rect()), icon_.isNull() ? 4.0 : 6.0);
    }
}

void SkinButton::keyPressEvent(QKeyEvent* event) {
    if (isPressKey(*event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ----------------------------------------------------------------- SkinLabel

SkinLabel::SkinLabel(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    EnsureAccessibleFactory();
    setFont(uiFont(9));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool SkinLabel::writeProperty(int index, const QVariant& value) {
    if (index != prop::Label::Caption) {
        return false;
    }
    caption_ = value.toString();
    update();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    return true;
}

std::optional<QVariant> SkinLabel::readProperty(int index) const {
    if (index == prop::Label::Caption) {
        return caption_;
    }
    return std::nullopt;
}

void SkinLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(isEnabled() ? textColour() : disabledTextColour());
    // The two pixels taken off match the one-pixel inset on each side of the text rectangle below.
    // Only the drawn text is shortened; caption_ keeps the full string for readProperty.
    const QString shown = p.fontMetrics().elidedText(caption_, Qt::ElideRight, width() - 2);
    p.drawText(rect().adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---------------------------------------------------------------- SkinToggle

SkinToggle::SkinToggle(const QString& caption, bool radio, QWidget* parent)
    : QAbstractButton(parent), radio_(radio) {
    EnsureAccessibleFactory();
    setText(caption);
    setFont(uiFont(9));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    if (radio_) {
        setFocusPolicy(Qt::ClickFocus); // until it is the chosen one
    }
}

bool SkinToggle::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Check::Caption:
        setText(value.toString());
        return true;
    case prop::Check::Checked:
        // Emits toggled only when the state really changes, and never clicked, which Qt keeps for
        // user clicks and click().
        setChecked(value.toBool());
        return true;
    case prop::Check::Disabled:
        setEnabled(!value.toBool());
        return true;
    default:
        return false;
    }
}

std::optional<QVariant> SkinToggle::readProperty(int index) const {
    switch (index) {
    case prop::Check::Caption:
        return text();
    case prop::Check::Checked:
        return isChecked();
    case prop::Check::Disabled:
        return !isEnabled();
    default:
        return std::nullopt;
    }
}

// The whole widget reacts to a click, caption and empty space included, not just the indicator.
bool SkinToggle::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void SkinToggle::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinToggle::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SkinToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int box = 14;
    const QRectF indicator(2.5, (height() - box) / 2.0 + 0.5, box - 1, box - 1);
    QColor edge = hovered_ ? accent() : QColor(0x6b, 0x77, 0x85);
    if (!isEnabled()) {
        edge = disabledTextColour();
    }
    p.setPen(QPen(edge, 1.2));
    p.setBrush(isDown() ? QColor(214, 232, 250) : QColor(255, 255, 255, 245));
    if (radio_) {
        p.drawEllipse(indicator);
    } else {
        p.drawRoundedRect(indicator, 3, 3);
    }
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? accent() : disabledTextColour());
        if (radio_) {
            p.drawEllipse(indicator.adjusted(3.5, 3.5, -3.5, -3.5));
        } else {
            p.drawRoundedRect(indicator.adjusted(0, 0, 0, 0), 3, 3);
            QPainterPath tick;
            tick.moveTo(indicator.left() + 3, indicator.center().y());
            tick.lineTo(indicator.left() + 5.8, indicator.bottom() - 3.2);
            tick.lineTo(indicator.right() - 2.6, indicator.top() + 3.4);
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    }
    p.setFont(font());
    p.setPen(isEnabled() ? textColour() : disabledTextColour());
    const QRect caption(box + 8, 0, width() - box - 8, height());
    p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        // Round the caption, as the indicator would be crossed by a ring
        // round the whole control.
        const int right =
            qMin(width(), caption.left() + p.fontMetrics().horizontalAdvance(text()) + 6);
        paintFocusRing(p, QRectF(QRect(box + 1, 0, right - box - 1, height())), 4.0);
    }
}

void SkinToggle::keyPressEvent(QKeyEvent* event) {
    if (isPressKey(*event)) {
        click();
        return;
    }
    if (radio_ && group() != nullptr) {
        int step = 0;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            break;
        }
        if (step != 0) {
            selectNeighbour(step);
            return;
        }
    }
    QAbstractButton::keyPressEvent(event);
}

// The arrow keys choose the radio before or after this one in its group, as
// the group lists them (in the form's order, left to right), wrapping round
// and passing over disabled and hidden ones.
void SkinToggle::selectNeighbour(int step) {
    const QList<QAbstractButton*> radios = group()->buttons();
    const qsizetype count = radios.size();
    const qsizetype at = radios.indexOf(this);
    for (qsizetype i = 1; i < count; ++i) {
        QAbstractButton* next = radios.at((at + step * i + count) % count);
        if (next->isEnabled() && next->isVisibleTo(window())) {
            next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            next->click();
            return;
        }
    }
}

// A radio group is one stop of the Tab key: the chosen radio takes the
// focus, the others only by a click or the arrow keys.
void SkinToggle::checkStateSet() {
    QAbstractButton::checkStateSet();
    if (radio_) {
        setFocusPolicy(isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void SkinToggle::nextCheckState() {
    QAbstractButton::nextCheckState();
    if (radio_) {
        setFocusPolicy(isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// ----------------------------------------------------------------- SkinGroup

SkinGroup::SkinGroup(const QString& caption, const ByteSet* icon, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    EnsureAccessibleFactory();
    setFont(uiFont(10, true));
    if (icon != nullptr) {
        icon_ = pixmapFrom(*icon);
    }
}

bool SkinGroup::writeProperty(int index, const QVariant& value) {
    switch (index) {
    case prop::Group::Caption:
        caption_ = value.toString();
        update();
        return true;
    case prop::Group::Visible:
        setVisible(value.toBool());
        return true;
    default:
        return false;
    }
}

std::optional<QVariant> SkinGroup::readProperty(int index) const {
    switch (index) {
    case prop::Group::Caption:
        return caption_;
    case prop::Group::Visible:
        // Asks whether the group would show if its parent did. A group that was not hidden itself
        // still reads true while the page around it is hidden, where isVisible() would give false.
        return isVisibleTo(parentWidget());
    default:
        return std::nullopt;
    }
}

void SkinGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Decided at each paint, so writing a caption to a bare group turns it into a full panel, and
    // clearing it turns it back if there is no icon.
    const bool bare = caption_.isEmpty() && icon_.isNull();
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(panel, 6, 6);
    if (bare) {
        // A frame inside a page: only a faint outline.
        p.setPen(QPen(QColor(0, 0, 0, 30), 1.0));
        p.drawPath(path);
        return;
    }
    p.fillPath(path, glassFill(200));
    p.setPen(QPen(glassBorder(), 1.0));
    p.drawPath(path);

    // Header strip with icon and caption.
    QLinearGradient header(0, 0, 0, 30);
    header.setColorAt(0, QColor(255, 255, 255, 200));
    header.setColorAt(1, QColor(226, 238, 250, 160));
    QPainterPath headerPath;
    // The strip spans y 0.5 to 30.5, where the separator line is drawn, and shares the panel's
    // corner radius so its top corners coincide.
    headerPath.addRoundedRect(QRectF(0.5, 0.5, width() - 1.0, 30), 6, 6);
    p.fillPath(headerPath, header);
    p.setPen(QPen(QColor(0, 0, 0, 28), 1.0));
    p.drawLine(QPointF(8, 30.5), QPointF(width() - 8, 30.5));

    // Left edge of the caption: 8 without an icon, 44 with one, as the 32-pixel icon and a gap of
    // 4 come first.
    int x = 8;
    if (!icon_.isNull()) {
        p.drawPixmap(QRect(x, -1, 32, 32), icon_);
        x += 36;
    }
    p.setFont(font());
    p.setPen(textColour());
    p.drawText(QRect(x, 0, width() - x - 8, 30), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}

} // namespace melvaro::skin
