#include "pageguard/OpenFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace melvaro::pageguard {

bool ProcessHasOpen(const QString& path) {
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty()) {
        return false; // no such file: nothing can hold it
    }
    // Links to files are Files; links to sockets and pipes lead nowhere and
    // are System.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : entries) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == wanted) {
            return true;
        }
    }
    return false;
}

void WaitUntilClosed(const QString& path, std::chrono::milliseconds bound) {
    if (!ProcessHasOpen(path)) {
        return;
    }
    const QDeadlineTimer deadline(bound);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!ProcessHasOpen(path) || deadline.hasExpired()) {
            loop.quit();
        }
    });
    poll.start(10);
    loop.exec();
}

} // namespace melvaro::pageguard
