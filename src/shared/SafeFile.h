#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <sys/stat.h>

// Writing a file for the user where others may have left something: the
// export, the tool programs. A link there is never followed and another
// user's file never replaced, so a planted entry cannot turn the write into
// one elsewhere; the bytes go to a temporary file in the same folder that
// is renamed over the path, so the old file stays whole until the new one
// is.
namespace melvaro {

// Why an entry was left alone.
enum class WriteRefusal {
    None,           // nothing refused: the system call failed, see error
    SymbolicLink,   // a link where the file is to be
    NotRegularFile, // a folder, a device, a pipe or a socket
    OtherOwner,     // a file of another user
};

struct WriteFailure {
    WriteRefusal refusal = WriteRefusal::None;
    int error = 0; // the errno value, when nothing was refused
};

// Why the entry at path may not be replaced; nothing when nothing is there
// or it is a regular file of this user.
std::optional<WriteFailure> CheckWriteTarget(const QString& path);

struct SafeWriteOptions {
    // The new file's permissions. Unset: those of the file it replaces, or
    // for a new file what the umask leaves of read and write for all.
    std::optional<mode_t> permissions;
    // Synced to disk before the rename, so a crash leaves the old file or
    // the new one, never an empty one.
    bool sync = true;
    // Where the folder takes no new file (a shared program folder, say)
    // but the user's own file there may be written, the bytes go straight
    // into it, as a plain write would; it keeps its permissions.
    bool inPlaceInClosedFolder = false;
};

// Replaces a file as a whole. Until commit() succeeds the path keeps its old
// content; a writer dropped without commit() removes its temporary file.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString& path, SafeWriteOptions options = {});
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Appends the bytes to the temporary file (checked and made on first
    // use). After a failure every later call fails the same way.
    bool write(QByteArrayView bytes);
    // Syncs the temporary file and renames it over the path.
    bool commit();
    // Why the last step failed.
    WriteFailure failure() const { return failure_; }

private:
    bool ensureOpen();
    bool openTemporary(const struct stat* before);
    bool openInPlace(const struct stat& before);
    bool fail(int error);
    bool fail(WriteRefusal refusal);
    void dropTemporary();

    QByteArray target_;
    SafeWriteOptions options_;
    QByteArray temporary_; // empty when writing in place
    int fd_ = -1;
    bool opened_ = false;
    WriteFailure failure_;
};

// The whole file replaced by the bytes (empty bytes give an empty file);
// nothing when it was, else why not.
std::optional<WriteFailure> WriteFileSafely(const QString& path, QByteArrayView bytes,
                                            SafeWriteOptions options = {});

} // namespace melvaro
