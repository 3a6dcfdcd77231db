#include "shared/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace melvaro {

namespace {

// What a file newly made by the user gets before the umask: rw for all.
constexpr mode_t kNewFileMode = 0666;
// A file with permissions of its own is private until it has them.
constexpr mode_t kPrivateMode = 0600;

// Why an entry lstat or fstat found may not be replaced.
std::optional<WriteRefusal> refusalFor(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        return WriteRefusal::SymbolicLink;
    }
    if (!S_ISREG(st.st_mode)) {
        return WriteRefusal::NotRegularFile;
    }
    if (st.st_uid != ::geteuid()) {
        return WriteRefusal::OtherOwner;
    }
    return std::nullopt;
}

} // namespace

std::optional<WriteFailure> CheckWriteTarget(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return WriteFailure{WriteRefusal::None, errno};
    }
    if (const std::optional<WriteRefusal> refusal = refusalFor(st)) {
        return WriteFailure{*refusal, 0};
    }
    return std::nullopt;
}

SafeFileWriter::SafeFileWriter(const QString& path, SafeWriteOptions options)
    : target_(QFile::encodeName(path)), options_(options) {}

SafeFileWriter::~SafeFileWriter() {
    dropTemporary();
}

void SafeFileWriter::dropTemporary() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

bool SafeFileWriter::fail(int error) {
    failure_ = {WriteRefusal::None, error};
    return false;
}

bool SafeFileWriter::fail(WriteRefusal refusal) {
    failure_ = {refusal, 0};
    return false;
}

bool SafeFileWriter::ensureOpen() {
    if (opened_) {
        return fd_ >= 0; // the failure stays what it was
    }
    opened_ = true;
    // The entry as it is, not what a link points to.
    struct stat before {};
    const bool exists = ::lstat(target_.constData(), &before) == 0;
    if (!exists && errno != ENOENT) {
        return fail(errno);
    }
    if (exists) {
        if (const std::optional<WriteRefusal> refusal = refusalFor(before)) {
            return fail(*refusal);
        }
    }
    if (openTemporary(exists ? &before : nullptr)) {
        return true;
    }
    const int error = errno;
    // No new file may be made in the folder: the in-place write is the only
    // way left, and only into the regular file of this user found above.
    if (options_.inPlaceInClosedFolder && exists && (error == EACCES || error == EPERM)) {
        return openInPlace(before);
    }
    return fail(error);
}

bool SafeFileWriter::openTemporary(const struct stat* before) {
    const QFileInfo info(QFile::decodeName(target_));
    const QByteArray prefix = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                                info.fileName() + QStringLiteral("."));
    // Permissions of its own, or the old file's; a new one keeps the umask's.
    const bool setMode = options_.permissions.has_value() || before != nullptr;
    const mode_t mode =
        options_.permissions.value_or(before != nullptr ? before->st_mode & 07777 : 0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(name.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                              options_.permissions ? kPrivateMode : kNewFileMode);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = name;
            if (setMode && ::fchmod(fd, mode) != 0) {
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

bool SafeFileWriter::openInPlace(const struct stat& before) {
    // Non-blocking so that a pipe put there meanwhile cannot hold us; the
    // entry must still be the file checked before, and is emptied only then.
    const int fd =
        ::open(target_.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ELOOP ? fail(WriteRefusal::SymbolicLink) : fail(errno);
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0 || refusalFor(now) || now.st_dev != before.st_dev ||
        now.st_ino != before.st_ino) {
        ::close(fd);
        return fail(WriteRefusal::NotRegularFile);
    }
    if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    fd_ = fd;
    return true;
}

bool SafeFileWriter::write(QByteArrayView bytes) {
    if (!ensureOpen()) {
        return false;
    }
    // A short write (at a file size limit, say) is retried, so that the call
    // that fails tells why.
    const char* data = bytes.data();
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

bool SafeFileWriter::commit() {
    if (!ensureOpen()) {
        return false;
    }
    if (options_.sync && ::fsync(fd_) != 0) {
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

std::optional<WriteFailure> WriteFileSafely(const QString& path, QByteArrayView bytes,
                                            SafeWriteOptions options) {
    SafeFileWriter writer(path, options);
    if (!writer.write(bytes) || !writer.commit()) {
        return writer.failure();
    }
    return std::nullopt;
}

} // namespace melvaro
