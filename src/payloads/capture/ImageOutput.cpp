/*
 * Provides the ways a finished picture leaves the capture tools, as a PNG file or on the
 * clipboard, plus their icon. The two path functions only work out names; nothing is written until
 * SaveAsPng().
 */
#include "payloads/capture/ImageOutput.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>

namespace melvaro::payloads {

QString ChooseSavePath(QWidget* parent, const QString& suggestedPath) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("保存截图"), suggestedPath,
                                        QStringLiteral("PNG 图片 (*.png)"));
}

QString SuggestedShotPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The system may name a pictures folder that does not exist; home stands in for it.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    // MM is the month and mm the minutes; two calls within one second give the same name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return folder + QStringLiteral("/截图_") + stamp + QStringLiteral(".png");
}

QString SaveAsPng(const QImage& image, const QString& path, QString* error) {
    QString target = path;
    // "a.PNG" stays as it is, while "a.jpg" becomes "a.jpg.png".
    if (!target.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        target += QStringLiteral(".png");
    }
    // A half-written picture never replaces an earlier file of that name.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return {};
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        *error = writer.errorString();
        file.cancelWriting();
        return {};
    }
    // Only the commit puts the new file in place, so a late write error still shows up here.
    if (!file.commit()) {
        *error = file.errorString();
        return {};
    }
    return target;
}

void CopyToClipboard(const QImage& image) {
    QGuiApplication::clipboard()->setImage(image);
}

QIcon CaptureToolIcon() {
    // A white camera on a rounded orange square.
    QPixmap pixmap(64, 64);
    // A new pixmap holds undefined pixels; the corners outside the rounded square need clearing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x6C, 0x1F));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 20, 44, 30), 6, 6);
    p.drawRect(QRectF(24, 14, 16, 8));
    // Later shapes cover earlier ones: an orange disc, then a smaller white one, leaves a ring as
    // the lens.
    p.setBrush(QColor(0xE0, 0x6C, 0x1F));
    p.drawEllipse(QPointF(32, 35), 10, 10);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 35), 5, 5);
    p.end();
    return QIcon(pixmap);
}

} // namespace melvaro::payloads
