#pragma once

#include "editor/FileFailure.h"

#include <QByteArray>
#include <QString>
#include <sys/stat.h>

namespace melvaro::editor {

// Replaces a file as a whole: the bytes go to a temporary file in the target's
// directory, which is synced to disk and then renamed over the target. Until
// commit() succeeds the target keeps its old content; a writer dropped without
// commit() removes its temporary file.
//
// The target is never reached through a symbolic link, and an entry that is
// not a regular file of this user is left alone: in a folder others may write
// to, a planted link or file must not turn the export into a write elsewhere.
// Only where the directory refuses new files while the target itself may be
// written (a shared program folder, say) are the bytes written straight into
// the target, as a plain write would.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends the bytes to the temporary file (created on first use).
    bool write(const QByteArray& bytes);
    // Syncs the temporary file and renames it over the target.
    bool commit();
    // Why the last step failed.
    FileFailure failure() const { return failure_; }

private:
    bool ensureOpen();
    bool openTemporary(const struct stat* before);
    bool openInPlace(const struct stat& before);
    bool fail(int error);
    bool fail(FileFailure failure);
    void dropTemporary();

    QByteArray target_;
    QByteArray temporary_; // empty when writing in place
    int fd_ = -1;
    bool opened_ = false;
    FileFailure failure_ = FileFailure::Other;
};

struct WriteResult {
    bool ok = false;
    FileFailure failure = FileFailure::Other; // when not ok
};

// The whole file replaced by the bytes (an empty array gives an empty file).
WriteResult ReplaceFile(const QString& path, const QByteArray& bytes);

} // namespace melvaro::editor
