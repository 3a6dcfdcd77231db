#pragma once

#include "editor/FileFailure.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace melvaro::editor {

// Replaces a file as a whole: the bytes go to a temporary file in the target's
// directory, which is flushed to disk and then renamed over the target. Until
// commit() succeeds the target keeps its old content; a writer dropped without
// commit() removes its temporary file.
//
// Only where the directory refuses new files while the target itself may be
// written (a shared program folder, say) are the bytes written straight into
// the target, as a plain write would.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path);

    // Appends the bytes to the temporary file (created on first use) and
    // flushes them to it.
    bool write(const QByteArray& bytes);
    // Syncs the temporary file and renames it over the target.
    bool commit();
    // Why the last step failed.
    FileFailure failure() const { return failure_; }

private:
    bool ensureOpen();
    bool fail();

    QSaveFile file_;
    FileFailure failure_ = FileFailure::Other;
};

struct WriteResult {
    bool ok = false;
    FileFailure failure = FileFailure::Other; // when not ok
};

// The whole file replaced by the bytes (an empty array gives an empty file).
WriteResult ReplaceFile(const QString& path, const QByteArray& bytes);

} // namespace melvaro::editor
