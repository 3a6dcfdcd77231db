#include "editor/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melvaro::editor {

namespace {

// What a file newly made by the user gets before the umask: rw for all.
constexpr mode_t kNewFileMode = 0666;

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString& path) : target_(QFile::encodeName(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
    dropTemporary();
}

void AtomicFileWriter::dropTemporary() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

bool AtomicFileWriter::fail(int error) {
    failure_ = FailureFromErrno(error, FileAccess::Write);
    return false;
}

bool AtomicFileWriter::fail(FileFailure failure) {
    failure_ = failure;
    return false;
}

bool AtomicFileWriter::ensureOpen() {
    if (opened_) {
        return fd_ >= 0 || fail(failure_);
    }
    opened_ = true;
    // The entry as it is, not what a link points to.
    struct stat before {};
    const bool exists = ::lstat(target_.constData(), &before) == 0;
    if (!exists && errno != ENOENT) {
        return fail(errno);
    }
    if (exists) {
        if (S_ISLNK(before.st_mode)) {
            return fail(FileFailure::SymbolicLink);
        }
        if (!S_ISREG(before.st_mode)) {
            return fail(FileFailure::NotRegularFile);
        }
        if (before.st_uid != ::geteuid()) {
            return fail(FileFailure::OtherOwner);
        }
    }
    if (openTemporary(exists ? &before : nullptr)) {
        return true;
    }
    const int error = errno;
    // No new file may be made in the folder: the in-place write is the only
    // way left, and only into the regular file of this user found above.
    if (exists && (error == EACCES || error == EPERM)) {
        return openInPlace(before);
    }
    return fail(error);
}

bool AtomicFileWriter::openTemporary(const struct stat* before) {
    const QFileInfo info(QFile::decodeName(target_));
    const QByteArray prefix = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                                info.fileName() + QStringLiteral("."));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd =
            ::open(name.constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = name;
            // The old file's permissions carry over; a new one keeps the umask's.
            if (before != nullptr && ::fchmod(fd, before->st_mode & 07777) != 0) {
                const int error = errno;
                dropTemporary();
                errno = error;
                return false;
            }
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool AtomicFileWriter::openInPlace(const struct stat& before) {
    // Non-blocking so that a pipe put there meanwhile cannot hold us; the
    // entry must still be the file checked before, and is emptied only then.
    const int fd =
        ::open(target_.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ELOOP ? fail(FileFailure::SymbolicLink) : fail(errno);
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_uid != ::geteuid() ||
        now.st_dev != before.st_dev || now.st_ino != before.st_ino) {
        ::close(fd);
        return fail(FileFailure::NotRegularFile);
    }
    if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    fd_ = fd;
    return true;
}

bool AtomicFileWriter::write(const QByteArray& bytes) {
    if (!ensureOpen()) {
        return false;
    }
    // A short write (at a file size limit, say) is retried, so that the call
    // that fails tells why.
    const char* data = bytes.constData();
    for (qsizetype left = bytes.size(); left > 0;) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            dropTemporary();
            return fail(error);
        }
        data += n;
        left -= n;
    }
    return true;
}

bool AtomicFileWriter::commit() {
    if (!ensureOpen()) {
        return false;
    }
    if (::fsync(fd_) != 0) {
        const int error = errno;
        dropTemporary();
        return fail(error);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        dropTemporary();
        return fail(error);
    }
    if (temporary_.isEmpty()) {
        return true; // written in place
    }
    // The rename replaces the entry itself; it never follows a link there.
    if (::rename(temporary_.constData(), target_.constData()) != 0) {
        const int error = errno;
        dropTemporary();
        return fail(error);
    }
    temporary_.clear();
    return true;
}

WriteResult ReplaceFile(const QString& path, const QByteArray& bytes) {
    AtomicFileWriter writer(path);
    if (!writer.write(bytes) || !writer.commit()) {
        return {false, writer.failure()};
    }
    return {true, FileFailure::Other};
}

} // namespace melvaro::editor
