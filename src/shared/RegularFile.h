#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace melvaro {

// Opens a chosen path for reading without ever waiting: a pipe without a
// writer, a device or a socket is opened non-blocking and refused once its
// kind is seen, as are folders and missing paths. Links are followed, as the
// user chose the path. A descriptor of a regular file (close-on-exec), or -1;
// `size` gets the file's size.
int OpenRegularFile(const QString& path, qint64* size = nullptr);

// The whole regular file when it holds at most `limit` bytes; nothing for
// anything else (see OpenRegularFile), a larger file or a read error.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit);

} // namespace melvaro
