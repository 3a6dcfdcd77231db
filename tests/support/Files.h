#pragma once

// Files a test makes and reads back.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace melvaro::test {

// The whole file; empty when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or truncates the file with these bytes, executable when asked.
inline bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        return false;
    }
    file.close();
    return !executable || ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// A named pipe, which blocks whoever opens it to read until a writer comes.
inline bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace melvaro::test
