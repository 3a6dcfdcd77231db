#pragma once

#include <QString>

namespace melvaro::editor {

// Why reading or writing a file failed, in the terms a user can act on.
enum class FileFailure {
    NoSuchFolder,   // the folder to write into does not exist
    NoSuchFile,     // the file to read does not exist (any more)
    NoPermission,   // no right to read or write it, or a read-only disk
    DiskFull,       // no space left, or a size limit reached while writing
    NotRegularFile, // a folder, a device, a pipe or a socket
    TooLarge,       // more than the editor takes
    SymbolicLink,   // a link where a file is to be written, never followed
    OtherOwner,     // a file of another user where one is to be written
    Other,
};

// The largest file the editor imports: more text than that is no use in an
// edit box, and reading it would stall the window.
inline constexpr qint64 kImportLimit = 16 * 1024 * 1024;

// The kind of failure an errno value stands for. When reading, a missing path
// is a missing file; when writing, a missing folder.
enum class FileAccess { Read, Write };
FileFailure FailureFromErrno(int error, FileAccess access);

// One Chinese sentence telling the user why.
QString FailureReason(FileFailure failure);

} // namespace melvaro::editor
