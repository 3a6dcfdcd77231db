#include "runtime/skin/SkinStyle.h"

#include "shared/ByteSet.h"
#include "shared/DecodeBudget.h"
#include "shared/PngReader.h"
#include "shared/TiffMessages.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace melvaro::skin {

QColor accent() {
    return QColor(0x1f, 0x8a, 0xd6);
}
QColor textColour() {
    return QColor(0x1c, 0x26, 0x33);
}
QColor disabledTextColour() {
    return QColor(0x8a, 0x93, 0x9e);
}
QColor glassFill(int alpha) {
    return QColor(255, 255, 255, alpha);
}
QColor glassBorder() {
    return QColor(255, 255, 255, 170);
}

QColor fromColorRef(unsigned colorRef) {
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

unsigned toColorRef(const QColor& colour) {
    return unsigned(colour.red()) | (unsigned(colour.green()) << 8) |
           (unsigned(colour.blue()) << 16);
}

QFont uiFont(int pointSize, bool bold) {
    // A preference list rather than a look-up in the font database: listing
    // every installed family would cost the first frame several milliseconds.
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei")});
    font.setPointSize(pointSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

namespace {

// The format of the common picture files from their first bytes. Naming it
// spares Qt from loading every image plugin to ask each one.
const char* sniffFormat(const ByteSet& bytes) {
    const auto b = bytes.bytes();
    auto starts = [&b](std::initializer_list<std::uint8_t> magic) {
        return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
    };
    if (starts({0x89, 'P', 'N', 'G'})) {
        return "PNG";
    }
    if (starts({0xFF, 0xD8, 0xFF})) {
        return "JPEG";
    }
    if (starts({0x00, 0x00, 0x01, 0x00})) {
        return "ICO";
    }
    if (starts({'G', 'I', 'F', '8'})) {
        return "GIF";
    }
    if (starts({'B', 'M'})) {
        return "BMP";
    }
    return nullptr; // let Qt find out
}

// The bitmap types of the picture dialog; the metafiles go to their helper
// before this. Anything else a plugin might read (SVG above all, whose cost
// is its elements, drawn on this thread) is no picture here.
bool isDialogBitmapFormat(const QByteArray& format) {
    static const QByteArrayList kFormats{"bmp", "jpeg", "jpg", "gif", "tif", "tiff", "png", "ico"};
    return kFormats.contains(format.toLower());
}

} // namespace

QPixmap pixmapFrom(const ByteSet& bytes) {
    return pixmapFrom(bytes, QSize());
}

QPixmap pixmapFrom(const ByteSet& bytes, const QSize& size) {
    if (bytes.isEmpty()) {
        return {};
    }
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    if (IsPng(bytes.bytes())) {
        // libpng's complaints about a damaged file (a custom background)
        // go to the debug output; Qt's reader would print them.
        PngReader png(buffer);
        const QSize natural = png.size();
        if (!natural.isValid() ||
            !WithinDecodeBudget(DecodeBytes(bytes.bytes(), false, natural, QSize()))) {
            return {};
        }
        return QPixmap::fromImage(png.read());
    }
    RouteTiffMessages();
    QImageReader reader(&buffer, sniffFormat(bytes));
    if (!isDialogBitmapFormat(reader.format())) {
        return {};
    }
    const bool scaled = reader.supportsOption(QImageIOHandler::ScaledSize) && size.isValid();
    // A picture whose decode would hold more than the budget (a progressive
    // JPEG keeps its whole coefficient buffer, however small the output) is
    // not decoded at all. Formats that cannot tell their size beforehand are
    // left to the reader's own allocation limit.
    const bool jpeg = reader.format().compare("jpeg", Qt::CaseInsensitive) == 0;
    const QSize natural = reader.size();
    if ((jpeg || natural.isValid()) &&
        !WithinDecodeBudget(DecodeBytes(bytes.bytes(), jpeg, natural, scaled ? size : QSize()))) {
        return {};
    }
    if (scaled) {
        reader.setScaledSize(size);
    }
    return QPixmap::fromImage(reader.read());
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
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1.0));
    p.drawPath(path);
    p.restore();
}

bool isPressKey(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && !event.isAutoRepeat();
}

void paintFocusRing(QPainter& p, const QRectF& rect, qreal radius) {
    // Two pens of whole pixels, so that they keep their colours rather than
    // blending into what lies under them: white outside, dark blue inside.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255), 2.0));
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    p.setPen(QPen(QColor(0x0b, 0x3d, 0x66), 2.0));
    p.drawRoundedRect(rect.adjusted(3, 3, -3, -3), qMax(0.0, radius - 2), qMax(0.0, radius - 2));
    p.restore();
}

} // namespace melvaro::skin
