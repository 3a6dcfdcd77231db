#include "editor/AtomicFile.h"

namespace melvaro::editor {

AtomicFileWriter::AtomicFileWriter(const QString& path) : file_(path) {
    // Never fall back to writing the target in place: that is what could
    // leave a torn file behind.
    file_.setDirectWriteFallback(false);
}

bool AtomicFileWriter::fail() {
    // Taken at once: closing the file (commit does) clears its error.
    reason_ = file_.errorString();
    return false;
}

bool AtomicFileWriter::ensureOpen() {
    return file_.isOpen() || file_.open(QIODevice::WriteOnly) || fail();
}

bool AtomicFileWriter::write(const QByteArray& bytes) {
    if (!ensureOpen()) {
        return false;
    }
    // A short write (at a file size limit, say) is retried, so that the call
    // that fails tells why.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file_.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            return fail();
        }
        done += n;
    }
    return file_.flush() || fail();
}

bool AtomicFileWriter::commit() {
    return ensureOpen() && (file_.commit() || fail());
}

WriteResult ReplaceFile(const QString& path, const QByteArray& bytes) {
    AtomicFileWriter writer(path);
    if (!writer.write(bytes) || !writer.commit()) {
        return {false, writer.errorString()};
    }
    return {true, {}};
}

} // namespace melvaro::editor
