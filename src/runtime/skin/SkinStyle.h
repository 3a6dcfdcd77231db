#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>

class QKeyEvent;
class QPainter;
class QRectF;

namespace melvaro {
class ByteSet;
}

namespace melvaro::skin {

// The palette of the skinned controls. Controls sit on translucent light
// "glass" so dark captions stay legible over light and dark backgrounds alike.
inline constexpr int kTitleBarHeight = 28;

QColor accent();
QColor textColour();
QColor disabledTextColour();
QColor glassFill(int alpha = 215);
QColor glassBorder();

// A COLORREF (0x00BBGGRR) as a colour, and back.
QColor fromColorRef(unsigned colorRef);
unsigned toColorRef(const QColor& colour);

// The UI font: a CJK sans serif so every Chinese caption renders.
QFont uiFont(int pointSize = 9, bool bold = false);

// Decodes a picture or icon held in a ByteSet; a null pixmap when it cannot.
QPixmap pixmapFrom(const ByteSet& bytes);
// The same, decoded straight at the given size (a JPEG decodes much faster
// scaled down); the aspect ratio is not kept.
QPixmap pixmapFrom(const ByteSet& bytes, const QSize& size);

// Draws a rounded glass plate; state 0 normal, 1 hover, 2 pressed, 3 disabled.
void paintPlate(QPainter& p, const QRectF& rect, int state, qreal radius = 4.0);

// The keyboard focus mark, drawn in the outer 4 pixels of rect: a dark blue
// ring with a white ring outside it, so that one of the two stands out on
// any background picture, light or dark.
// Enter presses a focused button as Space does (Space is Qt's own).
bool isPressKey(const QKeyEvent& event);

void paintFocusRing(QPainter& p, const QRectF& rect, qreal radius = 4.0);

} // namespace melvaro::skin
