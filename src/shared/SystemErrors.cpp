/*
 * Translates errno values into Chinese text through a single switch, in which codes with the same
 * meaning for the user, such as EACCES and EPERM, share one sentence.
 */
#include "shared/SystemErrors.h"

#include <cerrno>
#include <cstring>

namespace melvaro {

QString SystemErrorText(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中的一项不是文件夹");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EISDIR:
        return QStringLiteral("该路径是一个文件夹");
    // open() with O_NOFOLLOW reports ELOOP when the last path component is a symbolic link, hence
    // this wording.
    case ELOOP:
        return QStringLiteral("该路径是一个符号链接");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case ETXTBSY:
        return QStringLiteral("文件正在运行，无法写入");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EIO:
        return QStringLiteral("读写设备时出错");
    case ENOEXEC:
        return QStringLiteral("不是可以运行的程序");
    case EAGAIN:
        return QStringLiteral("系统资源暂时不足");
    default:
        // The library's text goes in last, so a percent sign inside it cannot be taken for a
        // marker that is still to be filled.
        return QStringLiteral("系统错误 %1（%2）")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace melvaro
