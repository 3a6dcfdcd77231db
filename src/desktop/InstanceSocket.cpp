#include "desktop/InstanceSocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace melvaro::desktop {

namespace {

const QString kSocketName = QStringLiteral("instance");

// A folder of this user made private: created when missing, its mode
// tightened when it is the user's own real folder.
bool makePrivate(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700); // fails when taken; the checks decide
    struct stat st {};
    // lstat: a link planted in place of the folder is not followed.
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
        return false;
    }
    return IsPrivateFolder(path);
}

bool fitsSocketAddress(const QString& path) {
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un{}.sun_path));
}

} // namespace

bool IsPrivateFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return false;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::optional<QString> PrivateProfileFolder(const QString& profileFolder) {
    if (profileFolder.isEmpty() || !QDir::isAbsolutePath(profileFolder)) {
        return std::nullopt;
    }
    const QString folder = QDir::cleanPath(profileFolder);
    QDir().mkpath(QFileInfo(folder).path());
    if (!makePrivate(folder)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> InstanceSocketPath(const QString& profileFolder) {
    const std::optional<QString> folder = PrivateProfileFolder(profileFolder);
    if (!folder) {
        return std::nullopt;
    }
    const QString inProfile = *folder + QLatin1Char('/') + kSocketName;
    if (fitsSocketAddress(inProfile)) {
        return inProfile;
    }
    // A fixed /tmp, not TMPDIR: every start must arrive at the same name.
    const QString own = QStringLiteral("/tmp/melvaro-") + QString::number(::getuid());
    if (!makePrivate(own)) {
        return std::nullopt;
    }
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(*folder), QCryptographicHash::Sha256).toHex();
    return own + QLatin1Char('/') + QString::fromLatin1(digest.left(32));
}

} // namespace melvaro::desktop
