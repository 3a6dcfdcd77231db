// The preview of a 24-megapixel JPEG against a full decode of the same file,
// in one run: the median of several rounds of each, in milliseconds, for a
// smooth and a busy picture.
//
// Run: build/default/bench/picker/bench_preview [rounds]
#include "picker/PreviewPicture.h"

#include <QElapsedTimer>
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
    for (const bool busy : {false, true}) {
        const QString path = makePhoto(dir.path(), busy);
        std::vector<double> preview, full;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            const auto picture = melvaro::picker::LoadPreviewPicture(path, area);
            QImage target(area, QImage::Format_RGB32);
            melvaro::picker::DrawPreview(target, picture);
            preview.push_back(t.nsecsElapsed() / 1e6);

            t.restart();
            QImageReader reader(path);
            const QImage decoded = reader.read();
            full.push_back(t.nsecsElapsed() / 1e6);
            if (decoded.size() != QSize(6000, 4000) || picture.image.isNull()) {
                std::fprintf(stderr, "decoding failed\n");
                return 1;
            }
        }
        const double p = median(preview);
        const double f = median(full);
        std::printf("%s picture, %.1f MB:\n", busy ? "busy" : "smooth",
                    QFileInfo(path).size() / 1048576.0);
        std::printf("  preview (150 x 200 area): %8.1f ms\n", p);
        std::printf("  full decode:              %8.1f ms\n", f);
        std::printf("  preview / full decode:    %8.3f  (target: at most 0.25)\n", p / f);
    }
    return 0;
}
