// The preview of a 24-megapixel JPEG against a full decode of the same file,
// in one run: the median of several rounds of each, in milliseconds, for a
// smooth and a busy picture without an EXIF thumbnail, and for the busy one
// as a camera writes it, with a 320 x 240 EXIF thumbnail; then a metafile's
// preview drawn by the sandboxed helper, the helper's start included.
//
// For each picture it also prints the floor of any sound preview of it:
// libjpeg's own decode at 1/8 scale with its cheapest settings, straight
// from memory. A baseline JPEG's blocks are Huffman-coded one after
// another, so even that decode reads every coefficient of every block; only
// the inverse DCT, the upsampling and the colour conversion shrink with the
// scale. For a detailed picture the entropy decoding is about half of the
// full decode, so no preview of it can cost much less than 0.5x.
//
// Run: build/default/bench/picker/bench_preview [rounds]
#include "picker/PreviewPicture.h"
#include "shared/MetafileRender.h"
#include "support/Jpegs.h"
#include "support/Metafiles.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
extern "C" {
#include <jpeglib.h>
}

namespace {

// Two 24-megapixel pictures: a smooth one (gradients and soft shapes, like
// sky and skin) and a busy one (thousands of coloured lines, much more detail
// than a photo). JPEG decoding time follows the amount of detail.
QString makePhoto(const QString& dir, bool busy) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 6000, 4000);
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(0.5, QColor(240, 200, 120));
    g.setColorAt(1, QColor(40, 120, 60));
    painter.fillRect(image.rect(), g);
    if (busy) {
        for (int i = 0; i < 4000; ++i) {
            painter.setPen(QColor::fromHsv((i * 37) % 360, 180, 200));
            painter.drawLine((i * 7919) % 6000, (i * 104729) % 4000, (i * 1543) % 6000,
                             (i * 2851) % 4000);
        }
    } else {
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 60; ++i) {
            QRadialGradient r(QPointF((i * 7919) % 6000, (i * 104729) % 4000), 300 + i * 7);
            r.setColorAt(0, QColor::fromHsv((i * 37) % 360, 120, 230, 200));
            r.setColorAt(1, QColor(0, 0, 0, 0));
            painter.setBrush(r);
            painter.drawEllipse(r.center(), r.radius(), r.radius());
        }
    }
    painter.end();
    const QString path = dir + (busy ? QStringLiteral("/busy.jpg") : QStringLiteral("/smooth.jpg"));
    image.save(path, "JPEG", 90);
    return path;
}

// The same photo as a camera writes it: an EXIF block with a 320 x 240
// thumbnail right after the start marker.
QString withThumbnail(const QString& photo) {
    QImage full(photo);
    const QByteArray thumbnail = melvaro::test::jpegBytes(
        full.scaled(320, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), false);
    QFile in(photo);
    in.open(QIODevice::ReadOnly);
    const QString path = QFileInfo(photo).path() + QStringLiteral("/camera.jpg");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(melvaro::test::withExifThumbnail(in.readAll(), thumbnail));
    return path;
}

// Milliseconds for libjpeg to decode the file at 1/8 scale, with the fast
// integer inverse DCT and without the upsampling filter.
double libjpegEighth(const QByteArray& bytes) {
    QElapsedTimer t;
    t.start();
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    QImage image(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QSize area(150, 200);
    std::printf("24-megapixel JPEG (6000 x 4000), quality 90, median of %d rounds\n", rounds);
    QString busyPhoto;
    for (const int kind : {0, 1, 2}) {
        const bool busy = kind != 0;
        const QString path = kind == 2 ? withThumbnail(busyPhoto) : makePhoto(dir.path(), busy);
        if (kind == 1) {
            busyPhoto = path;
        }
        std::vector<double> preview, full, eighth;
        bool fromThumbnail = false;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            const auto picture = melvaro::picker::LoadPreviewPicture(path, area);
            QImage target(area, QImage::Format_RGB32);
            melvaro::picker::DrawPreview(target, picture);
            preview.push_back(t.nsecsElapsed() / 1e6);
            fromThumbnail = picture.fromThumbnail;

            t.restart();
            QImageReader reader(path);
            const QImage decoded = reader.read();
            full.push_back(t.nsecsElapsed() / 1e6);
            eighth.push_back(libjpegEighth(bytes));
            if (decoded.size() != QSize(6000, 4000) || picture.image.isNull()) {
                std::fprintf(stderr, "decoding failed\n");
                return 1;
            }
        }
        const double p = median(preview);
        const double f = median(full);
        const char* names[] = {"smooth picture", "busy picture",
                               "busy picture with a 320 x 240 EXIF thumbnail"};
        std::printf("%s, %.1f MB%s:\n", names[kind], QFileInfo(path).size() / 1048576.0,
                    fromThumbnail ? ", drawn from the thumbnail" : "");
        std::printf("  preview (150 x 200 area): %8.1f ms\n", p);
        std::printf("  full decode:              %8.1f ms\n", f);
        std::printf("  preview / full decode:    %8.3f  (target: at most %s)\n", p / f,
                    kind == 2 ? "0.05"
                    : busy    ? "0.55"
                              : "0.25");
        if (!fromThumbnail) {
            const double least = median(eighth);
            std::printf("  libjpeg's 1/8 decode alone: %6.1f ms, %.3f of the full decode (the "
                        "floor)\n",
                        least, least / f);
        }
    }

    // A metafile preview: the helper started, locked down, drawing and
    // answering, as the picture dialog waits for it.
    const QString helper = melvaro::MetafileHelperPath();
    const QByteArray emf = melvaro::test::filledEmf(800, 600, QColor(30, 140, 200));
    std::vector<double> drawing;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        bool drawn = false;
        QEventLoop loop;
        melvaro::MetafileRender render(
            melvaro::MetafileMemoryFile(std::span(
                reinterpret_cast<const std::uint8_t*>(emf.constData()), std::size_t(emf.size()))),
            area, [&](const QSize&, const QByteArray& pixels) {
                drawn = !pixels.isEmpty();
                loop.quit();
            });
        loop.exec();
        drawing.push_back(t.nsecsElapsed() / 1e6);
        if (!drawn) {
            std::fprintf(stderr, "the metafile helper (%s) drew nothing\n", qPrintable(helper));
            return 1;
        }
    }
    std::printf("EMF preview through the sandboxed helper, start included: %8.1f ms\n",
                median(drawing));
    return 0;
}
