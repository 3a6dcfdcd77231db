/*
 * Decides where files written for the user go. Both Choose functions take the program directory if
 * IsPortableFolder accepts it, and otherwise fall back to the folders passed in. That test looks
 * at path, owner and mode first and creates a file only when these pass, so choosing a folder may
 * briefly touch the disk.
 */
#include "shared/OutputFolders.h"

#include "shared/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melvaro {

namespace {

// The slash in the prefix keeps a sibling such as /usrdata from matching.
bool isUnderUsr(const QString& canonical) {
    return canonical == QLatin1String("/usr") || canonical.startsWith(QLatin1String("/usr/"));
}

} // namespace

bool IsPortableFolder(const QString& directory) {
    // Judged on the real folder: /bin is /usr/bin on a merged system.
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    // The canonical path is empty when the folder does not exist.
    if (canonical.isEmpty() || isUnderUsr(canonical)) {
        return false;
    }
    // The owner's write bit is tested on its own because root can create files even where it is
    // cleared.
    struct stat st {};
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & S_IWUSR) == 0) {
        return false;
    }
    // Tried with a real file as well: the mode says nothing about a read-only
    // mount or a special file system.
    QByteArray probe = QFile::encodeName(canonical) + QByteArrayLiteral("/.melvaro-XXXXXX");
    // mkostemp replaces the X characters inside probe, so the unlink below removes the very file
    // made here.
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QString ChooseExportFolder(const QString& programDirectory, const QString& documentsDirectory,
                           const QString& homeDirectory) {
    if (IsPortableFolder(programDirectory)) {
        return programDirectory;
    }
    if (!documentsDirectory.isEmpty() && QFileInfo(documentsDirectory).isDir()) {
        return documentsDirectory;
    }
    return homeDirectory;
}

QString ChooseToolFolder(const QString& programDirectory, const QString& cacheDirectory) {
    if (IsPortableFolder(programDirectory)) {
        return programDirectory;
    }
    QDir().mkpath(cacheDirectory);
    // Also applied to a folder that already existed, which narrows wider permissions to the
    // owner's.
    QFile::setPermissions(cacheDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return cacheDirectory;
}

QString DefaultExportFolder() {
    return ChooseExportFolder(GetProgramDirectory(),
                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                              QDir::homePath());
}

} // namespace melvaro
