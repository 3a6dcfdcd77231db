#include "shared/RegularFile.h"

#include "shared/Descriptor.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melvaro {

int OpenRegularFile(const QString& path, qint64* size) {
    if (path.isEmpty()) {
        return -1;
    }
    // The kind is checked on what was opened, so a path swapped meanwhile
    // cannot slip a pipe past the check.
    Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    if (size != nullptr) {
        *size = info.st_size;
    }
    const int opened = fd.get();
    fd.release();
    return opened;
}

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit) {
    qint64 size = 0;
    const Descriptor fd(OpenRegularFile(path, &size));
    if (fd.get() < 0 || size > limit) {
        return std::nullopt;
    }
    // The file may grow while it is read: one byte past the limit tells.
    QByteArray bytes(static_cast<qsizetype>(size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > limit) {
                return std::nullopt;
            }
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(filled * 2 + 4096, limit + 1)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled,
                                 static_cast<std::size_t>(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace melvaro
