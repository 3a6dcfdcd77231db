#include "metafile/MetafileDraw.h"

#include "metafile/MetafileCheck.h"
#include "shared/MetafileRender.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

extern "C" {
#include <emf2svg.h>
}

// libwmf's headers are C and not written for -Wpedantic C++.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
#include <libwmf/api.h>
#include <libwmf/gd.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace melvaro::metafile {

namespace {

// The WMF player, made before the lock-down: it reads its font maps then.
wmfAPI* wmfPlayer = nullptr;

// A placeable metafile of one unit that draws nothing.
QByteArray emptyWmf() {
    QByteArray b;
    auto put16 = [&b](std::uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    put16(0xCDD7); // the placeable key
    put16(0x9AC6);
    for (std::uint16_t v : {0, 0, 0, 1, 1, 96, 0, 0}) { // handle, box, units, reserved
        put16(v);
    }
    std::uint16_t checksum = 0;
    for (qsizetype i = 0; i < b.size(); i += 2) {
        checksum ^= std::uint16_t(std::uint8_t(b[i]) | (std::uint8_t(b[i + 1]) << 8));
    }
    put16(checksum);
    // Memory metafile, 9-word header, version 3, 12 words long, no objects,
    // largest record 3 words; then the end record.
    for (std::uint16_t v : {1, 9, 0x300, 12, 0, 0, 3, 0, 0, 3, 0, 0}) {
        put16(v);
    }
    return b;
}

QImage drawSvg(const QByteArray& svg, const QSize& size) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QImage drawEmf(const QByteArray& bytes, const QSize& size) {
    generatorOptions options{};
    char nameSpace[] = "svg";
    options.nameSpace = nameSpace;
    options.svgDelimiter = true;
    options.emfplus = true;
    // At the metafile's own size: the renderer stretches the document over
    // the image, whose aspect ratio the translation would otherwise keep.
    char* svg = nullptr;
    std::size_t length = 0;
    QByteArray input = bytes; // the converter takes a mutable buffer
    const int converted = emf2svg(input.data(), std::size_t(input.size()), &svg, &length, &options);
    QImage image;
    if (converted != 0 && svg != nullptr) {
        image = drawSvg(QByteArray(svg, qsizetype(length)), size);
    }
    std::free(svg);
    return image;
}

// A player drawing into a gd image. Players are made before the lock-down
// (they read font maps) and never destroyed: the helper ends right after
// its one drawing.
wmfAPI* createPlayer() {
    wmfAPI* player = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    return wmf_api_create(&player, flags, &options) == wmf_E_None ? player : nullptr;
}

// `bytes` must outlive the player's use of it: the helper's input does.
QImage drawWmf(wmfAPI* player, const QByteArray& bytes, const QSize& size) {
    if (player == nullptr) {
        return {};
    }
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
    if (wmf_mem_open(player, data, long(bytes.size())) != wmf_E_None) {
        return {};
    }
    wmfD_Rect bounds{};
    if (wmf_scan(player, 0, &bounds) != wmf_E_None) {
        return {};
    }
    // The player keeps the picture's aspect ratio: it draws at the largest
    // size of that shape within the image, which is then stretched.
    const QSizeF frame(double(bounds.BR.x) - bounds.TL.x, double(bounds.BR.y) - bounds.TL.y);
    const QSize drawn =
        frame.width() > 0 && frame.height() > 0
            ? frame.scaled(QSizeF(size), Qt::KeepAspectRatio).toSize().expandedTo({1, 1})
            : size;
    wmf_gd_t* device = WMF_GD_GetData(player);
    device->type = wmf_gd_image;
    device->bbox = bounds;
    device->width = unsigned(drawn.width());
    device->height = unsigned(drawn.height());
    if (wmf_play(player, 0, &bounds) != wmf_E_None || device->gd_image == nullptr) {
        return {};
    }
    // A true-colour image of width x height pixels, 0xAARRGGBB with gd's
    // 7-bit alpha, 0 opaque and 127 transparent.
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
    if (pixels == nullptr) {
        return {};
    }
    QImage image(drawn, QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    for (int y = 0; y < drawn.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            const auto gd = std::uint32_t(pixels[std::size_t(y) * drawn.width() + x]);
            const std::uint32_t alpha = 127 - ((gd >> 24) & 0x7F);
            line[x] = ((alpha * 255 / 127) << 24) | (gd & 0xFFFFFF);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

void PrepareDrawing() {
    // The SVG renderer's fonts and the character set converter of the EMF
    // translation load their tables on first use.
    const QByteArray sample(
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><text x='1' y='15' "
        "font-size='12'>Aa字</text></svg>");
    (void)drawSvg(sample, QSize(40, 20));
    const iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    if (converter != iconv_t(-1)) { // NOLINT(performance-no-int-to-ptr): iconv's error value
        iconv_close(converter);
    }
    wmfAPI* fontLoader = createPlayer();
    wmfPlayer = createPlayer();
    if (fontLoader == nullptr || wmfPlayer == nullptr) {
        wmfPlayer = nullptr;
        return;
    }
    // The player opens its default font file when it first plays. An empty
    // metafile played by a second player loads it into the font data the
    // two then share; each player plays once.
    const bool played = !drawWmf(fontLoader, emptyWmf(), QSize(1, 1)).isNull();
    wmfPlayer->font_data = fontLoader->font_data;
    if (!played) {
        wmfPlayer = nullptr;
    }
}

QImage DrawMetafile(const QByteArray& bytes, const QSize& size) {
    // The libraries see only files whose structure holds together.
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         std::size_t(bytes.size()));
    switch (SniffMetafile(data)) {
    case MetafileKind::Emf:
        if (const std::optional<std::size_t> length = SoundEmfLength(data)) {
            return drawEmf(bytes.left(qsizetype(*length)), size);
        }
        break;
    case MetafileKind::Wmf:
        if (SoundWmf(data)) {
            return drawWmf(wmfPlayer, bytes, size);
        }
        break;
    case MetafileKind::None:
        break;
    }
    return {};
}

} // namespace melvaro::metafile
