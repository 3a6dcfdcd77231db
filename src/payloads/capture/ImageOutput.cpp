#include "payloads/capture/ImageOutput.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>

namespace melvaro::payloads {

QString ChooseSavePath(QWidget* parent, const QString& suggestedPath) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("保存截图"), suggestedPath,
                                        QStringLiteral("PNG 图片 (*.png)"));
}

QString SuggestedShotPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return folder + QStringLiteral("/截图_") + stamp + QStringLiteral(".png");
}

QString SaveAsPng(const QImage& image, const QString& path, QString* error) {
    QString target = path;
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
    if (!file.commit()) {
        *error = file.errorString();
        return {};
    }
    return target;
}

void CopyToClipboard(const QImage& image) {
    QGuiApplication::clipboard()->setImage(image);
}

} // namespace melvaro::payloads
