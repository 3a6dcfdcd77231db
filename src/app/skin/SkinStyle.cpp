/*
 * Holds the shared look of the skinned controls: the palette, the interface font, image decoding
 * and the rounded plate with its state-dependent shading. The functions keep no state apart from
 * the font family, which uiFont picks once and reuses.
 */
#include "SkinStyle.h"

#include "ByteSet.h"

#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace melvaro::skin {

QColor accent() { return QColor(0x1f, 0x8a, 0xd6); }
QColor textColour() { return QColor(0x1c, 0x26, 0x33); }
QColor disabledTextColour() { return QColor(0x8a, 0x93, 0x9e); }
QColor glassFill(int alpha) { return QColor(255, 255, 255, alpha); }
QColor glassBorder() { return QColor(255, 255, 255, 170); }

// Red sits in the lowest byte, then green, then blue: 0xD68A1F gives red 0x1F, green 0x8A and blue
// 0xD6, the accent colour. Bits above the 24th are ignored.
QColor fromColorRef(unsigned colorRef) {
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

// Inverse of fromColorRef for opaque colours; alpha is dropped.
unsigned toColorRef(const QColor& colour) {
    return unsigned(colour.red()) | (unsigned(colour.green()) << 8) |
           (unsigned(colour.blue()) << 16);
}

QFont uiFont(int pointSize, bool bold) {
    // Searched on the first call only, so a QGuiApplication must exist by then. The order of
    // preferred decides; with no match the name stays empty and Qt's default family is used.
    static const QString family = [] {
        const QStringList preferred = {QStringLiteral("Noto Sans CJK SC"),
                                       QStringLiteral("Source Han Sans SC"),
                                       QStringLiteral("WenQuanYi Micro Hei"),
                                       QStringLiteral("Microsoft YaHei")};
        const QStringList available = QFontDatabase::families();
        for (const QString& f : preferred) {
            if (available.contains(f)) {
                return f;
            }
        }
        return QString();
    }();
    QFont font;
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    font.setPointSize(pointSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Empty or undecodable data gives a null pixmap. The image format is detected from the data.
QPixmap pixmapFrom(const ByteSet& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    QImage image;
    image.loadFromData(bytes.data(), bytes.size());
    return QPixmap::fromImage(image);
}

void paintPlate(QPainter& p, const QRectF& rect, int state, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    QColor border(0, 0, 0, 70);
    switch (state) {
    case 1: // hover
        fill.setColorAt(0, QColor(255, 255, 255, 250));
        fill.setColorAt(1, QColor(222, 238, 252, 245));
        border = accent();
        break;
    case 2: // pressed
        fill.setColorAt(0, QColor(188, 218, 244, 250));
        fill.setColorAt(1, QColor(214, 232, 250, 250));
        border = accent().darker(120);
        break;
    case 3: // disabled
        fill.setColorAt(0, QColor(236, 238, 240, 200));
        fill.setColorAt(1, QColor(226, 228, 231, 200));
        border = QColor(0, 0, 0, 40);
        break;
    default:
        fill.setColorAt(0, QColor(255, 255, 255, 238));
        fill.setColorAt(1, QColor(236, 242, 248, 230));
        break;
    }
    QPainterPath path;
    // The half-pixel inset centres the one-pixel border on pixel middles. A plate 100 wide
    // starting at 0 has its outline at 0.5 and 99.5, so the border stays sharp and inside rect.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1.0));
    p.drawPath(path);
    p.restore();
}

} // namespace melvaro::skin
