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
    LineTooLong,    // a line longer than the editor takes
    SymbolicLink,   // a link where a file is to be written, never followed
    OtherOwner,     // a file of another user where one is to be written
    Other,
};

// The largest file the editor imports: handing more text to the edit box
// would stall the window for longer than a tenth of a second
// (bench/editor measures it).
inline constexpr qint64 kImportLimit = 1024 * 1024;
// The longest line (paragraph) the editor imports, in characters: the box
// lays out a whole paragraph on each change, so a longer one would make
// every key press lag (bench/editor measures it).
inline constexpr qsizetype kLongestImportLine = 64 * 1024;

// The kind of failure an errno value stands for. When reading, a missing path
// is a missing file; when writing, a missing folder.
enum class FileAccess { Read, Write };
FileFailure FailureFromErrno(int error, FileAccess access);

// One Chinese sentence telling the user why.
QString FailureReason(FileFailure failure);

} // namespace melvaro::editor
