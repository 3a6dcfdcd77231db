#include "editor/AtomicFile.h"

#include <cerrno>

namespace melvaro::editor {

AtomicFileWriter::AtomicFileWriter(const QString& path) : file_(path) {
    // Used only when no temporary file may be made beside the target but the
    // target may be written: then the in-place write is the only way.
    file_.setDirectWriteFallback(true);
}

bool AtomicFileWriter::fail() {
    // Taken at once, before anything else can change errno; the failing
    // system call was the last one made.
    const int error = errno;
    failure_ = FailureFromErrno(error, FileAccess::Write);
    return false;
}

bool AtomicFileWriter::ensureOpen() {
    if (file_.isOpen()) {
        return true;
    }
    errno = 0;
    return file_.open(QIODevice::WriteOnly) || fail();
}

bool AtomicFileWriter::write(const QByteArray& bytes) {
    if (!ensureOpen()) {
        return false;
    }
    // A short write (at a file size limit, say) is retried, so that the call
    // that fails tells why.
    for (qsizetype done = 0; done < bytes.size();) {
        errno = 0;
        const qint64 n = file_.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            return fail();
        }
        done += n;
    }
    errno = 0;
    return file_.flush() || fail();
}

bool AtomicFileWriter::commit() {
    if (!ensureOpen()) {
        return false;
    }
    errno = 0;
    return file_.commit() || fail();
}

WriteResult ReplaceFile(const QString& path, const QByteArray& bytes) {
    AtomicFileWriter writer(path);
    if (!writer.write(bytes) || !writer.commit()) {
        return {false, writer.failure()};
    }
    return {true, FileFailure::Other};
}

} // namespace melvaro::editor
