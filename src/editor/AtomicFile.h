#pragma once

#include "editor/FileFailure.h"
#include "shared/SafeFile.h"

#include <QByteArray>
#include <QString>

namespace melvaro::editor {

// The export file's writer: the shared safe writer (no link followed, no
// entry that is not a regular file of this user replaced, the old file kept
// until the synced new one is renamed over it), which here also writes
// straight into the target where the directory refuses new files while the
// target itself may be written (a shared program folder, say), as a plain
// write would. Failures come in the user's terms.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path);

    // Appends the bytes to the temporary file (created on first use).
    bool write(const QByteArray& bytes);
    // Syncs the temporary file and renames it over the target.
    bool commit();
    // Why the last step failed.
    FileFailure failure() const;

private:
    SafeFileWriter writer_;
};

struct WriteResult {
    bool ok = false;
    FileFailure failure = FileFailure::Other; // when not ok
};

// The whole file replaced by the bytes (an empty array gives an empty file).
WriteResult ReplaceFile(const QString& path, const QByteArray& bytes);

} // namespace melvaro::editor
