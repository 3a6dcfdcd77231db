#include "desktop/InstanceSocket.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace melvaro::desktop {

bool IsPrivateFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return false;
    }
    struct stat st {};
    // lstat: a link planted in place of the folder is not followed.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::optional<QString> PrivateRuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime)) {
        return QDir::cleanPath(runtime);
    }
    const QString own =
        QDir::tempPath() + QStringLiteral("/melvaro-") + QString::number(::getuid());
    // mkdir fails when the name is taken; the check below then decides
    // whether what is there is ours.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (IsPrivateFolder(own)) {
        return own;
    }
    return std::nullopt;
}

std::optional<QString> InstanceSocketPath() {
    const std::optional<QString> folder = PrivateRuntimeFolder();
    if (!folder) {
        return std::nullopt;
    }
    return *folder + QStringLiteral("/melvaro-instance");
}

} // namespace melvaro::desktop
