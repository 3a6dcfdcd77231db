#include "shared/Files.h"

#include "shared/TextBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace melvaro {

QString GetProgramDirectory() {
    QString dir;
    if (QCoreApplication::instance()) {
        dir = QCoreApplication::applicationDirPath();
    } else {
        // Code running before the application object exists (or without one)
        // still needs to find files next to the executable.
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    }
    // Callers append "/name"; the root directory therefore becomes "".
    while (dir.endsWith(QLatin1Char('/'))) {
        dir.chop(1);
    }
    return dir;
}

ByteSet ReadBytesFromFile(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {};
    }
    return ToByteSet(bytes);
}

bool WriteBytesToFile(const QString& path, const ByteSet& bytes) {
    if (path.isEmpty()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const qint64 size = bytes.size();
    if (size > 0 && file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        return false;
    }
    // Flushing happens on close; a full disk shows up only here.
    if (!file.flush()) {
        return false;
    }
    file.close();
    return file.error() == QFileDevice::NoError;
}

} // namespace melvaro
