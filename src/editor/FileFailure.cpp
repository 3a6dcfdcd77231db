/*
 * Reduces errno values to the few failures a user can act on, and words each of them in Chinese
 * for the message boxes of import and export.
 */
#include "editor/FileFailure.h"

#include <cerrno>

namespace melvaro::editor {

FileFailure FailureFromErrno(int error, FileAccess access) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return access == FileAccess::Read ? FileFailure::NoSuchFile : FileFailure::NoSuchFolder;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileFailure::NoPermission;
    case ENOSPC:
    case EDQUOT:
    // A file size limit reached while writing is reported like a full disk.
    case EFBIG:
        return FileFailure::DiskFull;
    case EISDIR:
    // open gives ENXIO for a socket, and for a pipe opened for writing without blocking while
    // nobody reads it.
    case ENXIO:
    case ENODEV:
        return FileFailure::NotRegularFile;
    default:
        return FileFailure::Other;
    }
}

QString FailureReason(FileFailure failure) {
    switch (failure) {
    case FileFailure::NoSuchFolder:
        return QStringLiteral("文件夹不存在。");
    case FileFailure::NoSuchFile:
        return QStringLiteral("文件不存在。");
    case FileFailure::NoPermission:
        return QStringLiteral("没有访问权限。");
    case FileFailure::DiskFull:
        return QStringLiteral("磁盘空间不足。");
    case FileFailure::NotRegularFile:
        return QStringLiteral("不是普通文件。");
    case FileFailure::TooLarge:
        // With the limit at 1024 * 1024 bytes the division gives 1, so the text says 1 MB.
        return QStringLiteral("文件太大（超过 %1 MB）。").arg(kImportLimit / (1024 * 1024));
    case FileFailure::LineTooLong:
        return QStringLiteral("文件中有一行太长（超过 %1 个字符），编辑器无法流畅地显示。")
            .arg(kLongestImportLine);
    case FileFailure::SymbolicLink:
        return QStringLiteral("该路径是一个符号链接。");
    case FileFailure::OtherOwner:
        return QStringLiteral("该文件属于其他用户。");
    case FileFailure::Other:
        break;
    }
    return QStringLiteral("读写文件时出错。");
}

} // namespace melvaro::editor
