#include "browser/ProfileStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace melvaro::browser {

bool KeepBlobsOffDisk(const QString& blobFolder) {
    const QFileInfo info(blobFolder);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (info.isFile() && !info.isSymLink()) {
        return QFile::setPermissions(blobFolder, ownerOnly);
    }
    if (info.isSymLink()) {
        QFile::remove(blobFolder); // the link only, never what it points to
    } else if (info.isDir()) {
        QDir(blobFolder).removeRecursively();
    }
    QDir().mkpath(info.absolutePath());
    QFile file(blobFolder);
    // Empty and private like the rest of the profile; the engine only needs
    // it to be there.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.setPermissions(ownerOnly);
}

} // namespace melvaro::browser
