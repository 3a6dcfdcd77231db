#include "shared/ProcessFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace melvaro::facts {

namespace {

// /proc/<pid>/status is about 1.5 kB, a renderer's command line a few kB.
constexpr qint64 kMaxProcFileBytes = 64 * 1024;

// A runaway fork chain must not make the walk endless.
constexpr int kMaxDescendants = 4096;

// Below the depth of any folder the program measures; deeper is not ours.
constexpr int kMaxDepth = 24;

QByteArray readProcFile(qint64 pid, const char* name) {
    if (pid <= 0) {
        return {};
    }
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(kMaxProcFileBytes);
}

} // namespace

std::optional<ProcessStat> ReadProcessStat(qint64 pid) {
    return ParseProcessStat(readProcFile(pid, "stat"));
}

std::optional<std::chrono::milliseconds> ProcessCpuTime(qint64 pid) {
    const std::optional<ProcessStat> stat = ReadProcessStat(pid);
    return stat ? CpuTimeOf(*stat, ClockTicksPerSecond()) : std::nullopt;
}

std::optional<qint64> ProcessMemoryBytes(qint64 pid) {
    const QByteArray status = readProcFile(pid, "status");
    if (status.isEmpty()) {
        return std::nullopt;
    }
    return MemoryFromProcStatus(status);
}

MappedMemory ProcessMappedMemory(qint64 pid) {
    return MappedMemoryFromRollup(readProcFile(pid, "smaps_rollup"));
}

std::optional<qint64> ProcessAddressSpaceBytes(qint64 pid) {
    return AddressSpaceFromStatm(readProcFile(pid, "statm"), qint64(::sysconf(_SC_PAGESIZE)));
}

QByteArray ProcessCommandLine(qint64 pid) {
    return readProcFile(pid, "cmdline");
}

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

long ClockTicksPerSecond() {
    return ::sysconf(_SC_CLK_TCK);
}

// Through /proc/<pid>/task/*/children: nothing when the kernel does not
// offer that file.
QList<qint64> DescendantProcesses(qint64 root) {
    QList<qint64> found;
    QSet<qint64> seen{root};
    QList<qint64> parents{root};
    while (!parents.isEmpty() && found.size() < kMaxDescendants) {
        const qint64 parent = parents.takeFirst();
        const QString taskDir = QStringLiteral("/proc/%1/task").arg(parent);
        const QStringList tasks = QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            QFile file(taskDir + QLatin1Char('/') + task + QStringLiteral("/children"));
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            for (const qint64 child : ProcessIdsFromChildren(file.read(kMaxProcFileBytes))) {
                if (!seen.contains(child)) {
                    seen.insert(child);
                    found << child;
                    parents << child;
                }
            }
        }
    }
    return found;
}

qint64 FolderDiskBytes(const QString& folder, int maxEntries) {
    struct Open {
        int fd;
        int depth;
    };
    std::vector<Open> pending;
    const int root = ::open(QFile::encodeName(folder).constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0) {
        return 0;
    }
    pending.push_back({root, 0});
    qint64 bytes = 0;
    int entries = 0;
    while (!pending.empty()) {
        const Open dir = pending.back();
        pending.pop_back();
        DIR* stream = ::fdopendir(dir.fd);
        if (stream == nullptr) {
            ::close(dir.fd);
            continue;
        }
        while (const dirent* entry = ::readdir(stream)) {
            const QByteArrayView name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            if (++entries > maxEntries) {
                break;
            }
            struct stat st {};
            if (::fstatat(dir.fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // gone meanwhile
            }
            bytes += qint64(st.st_blocks) * 512;
            if (S_ISDIR(st.st_mode) && dir.depth + 1 < kMaxDepth) {
                const int child = ::openat(dir.fd, entry->d_name,
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) {
                    pending.push_back({child, dir.depth + 1});
                }
            }
        }
        ::closedir(stream); // closes dir.fd
        if (entries > maxEntries) {
            break;
        }
    }
    for (const Open& left : pending) {
        ::close(left.fd);
    }
    return bytes;
}

std::optional<qint64> FreeDiskBytes(const QString& path) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0) {
        return std::nullopt;
    }
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

} // namespace melvaro::facts
