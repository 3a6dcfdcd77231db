/*
 * Reads a file the user chose and turns it into editor text, or into the reason why not.
 * ReadImportFile opens the file, checks the opened descriptor and collects at most kImportLimit
 * bytes; ImportText then decodes them and checks the line length.
 */
#include "editor/ImportFile.h"

#include "editor/TextDecoding.h"
#include "shared/Descriptor.h"
#include "shared/TextLines.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace melvaro::editor {

namespace {

ImportResult failed(FileFailure failure) {
    return {{}, failure};
}

ImportResult failedWithErrno(int error) {
    return failed(FailureFromErrno(error, FileAccess::Read));
}

} // namespace

ImportResult ReadImportFile(const QString& path) {
    if (path.isEmpty()) {
        return failed(FileFailure::NoSuchFile);
    }
    // Non-blocking, so that opening a pipe without a writer returns at once;
    // the kind of file is checked on what was opened, after links.
    const Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        return failedWithErrno(errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return failedWithErrno(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(FileFailure::NotRegularFile);
    }
    // Refuses a file already too large before any buffer is made for it; the loop below catches
    // one that grows later.
    if (info.st_size > kImportLimit) {
        return failed(FileFailure::TooLarge);
    }

    // The file may grow while it is read: one byte past the limit tells.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // A file of 10 bytes gets a buffer of 11: one read fills 10, the next returns 0 and ends
        // the loop. Had the file grown to fill all 11, the buffer would become 11 * 2 + 4096 =
        // 4118 bytes, and never more than kImportLimit + 1.
        if (filled == bytes.size()) {
            if (filled > kImportLimit) {
                return failed(FileFailure::TooLarge);
            }
            bytes.resize(std::min<qsizetype>(filled * 2 + 4096, kImportLimit + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled,
                                 static_cast<std::size_t>(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failedWithErrno(errno);
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    // Cuts off the tail that no read filled, which is uninitialised memory.
    bytes.truncate(filled);
    return {bytes, std::nullopt};
}

ImportedText ImportText(const QString& path) {
    const ImportResult file = ReadImportFile(path);
    if (file.failure.has_value()) {
        return {{}, file.failure};
    }
    QString text = DecodeImportedText(file.bytes);
    // Measured on the decoded text, because the limit counts characters and not bytes.
    if (LongestLine(text) > kLongestImportLine) {
        return {{}, FileFailure::LineTooLong};
    }
    return {std::move(text), std::nullopt};
}

} // namespace melvaro::editor
