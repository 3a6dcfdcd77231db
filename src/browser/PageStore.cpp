/*
 * Charges growth of the program's memory and disk use to renderers, and holds the Linux
 * measurements such samples can be built from. A sample first fades the old charges, then passes
 * through chargeSince, which picks the renderers busy since the last look, and share, which splits
 * the growth among them or shrinks all charges when the total fell. Samples must come in rising
 * time order, as each is compared with the one before. The other functions read /proc, walk
 * folders and prepare the blob path, and share no state with the ledger.
 */
#include "browser/PageStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace melvaro::browser {

namespace {

// Below the depth of any folder the engine makes; deeper is not ours.
constexpr int kMaxDepth = 24;

} // namespace

QList<qint64> StoreLedger::record(const StoreSample& sample) {
    if (lastAt_ && sample.at <= *lastAt_) {
        return {}; // no time passed: nothing to charge
    }
    if (lastAt_) {
        // The fade depends on the time passed, not on the number of samples: with a half-life of
        // 10 minutes, a sample one minute later keeps 0.5^0.1, about 93%, of each charge. The
        // lower bound of 1 keeps a zero half-life from dividing by zero.
        const double fade =
            std::pow(0.5, double((sample.at - *lastAt_).count()) /
                              double(std::max<qint64>(1, budget_.halfLife.count())));
        for (auto it = charges_.begin(); it != charges_.end();) {
            if (!sample.cpu.contains(it->first)) {
                it = charges_.erase(it);
                continue;
            }
            it->second.memory *= fade;
            it->second.disk *= fade;
            ++it;
        }
    }
    lastAt_ = sample.at;
    chargeSince(&Charge::memory, memoryLook_, sample.at, sample.memory, sample.cpu);
    // Disk has its own look because a sample may come without it. The next disk measure is then
    // compared with the last real one, over the whole time and CPU use in between.
    if (sample.disk) {
        chargeSince(&Charge::disk, diskLook_, sample.at, *sample.disk, sample.cpu);
    }
    QList<qint64> over;
    for (const auto& [pid, charge] : charges_) {
        if (charge.memory > double(budget_.memory) || charge.disk > double(budget_.disk)) {
            over << pid;
        }
    }
    return over;
}

void StoreLedger::chargeSince(double Charge::*kind, std::optional<Look>& look,
                              std::chrono::milliseconds at, qint64 value,
                              const std::map<qint64, std::chrono::milliseconds>& cpu) {
    // The first measure only sets the starting point, so what the program held before is charged
    // to nobody.
    if (look) {
        const std::chrono::milliseconds elapsed = at - look->at;
        // A renderer seen for the first time has no earlier CPU time to compare.
        std::map<qint64, double> busy;
        for (const auto& [pid, now] : cpu) {
            const auto before = look->cpu.find(pid);
            // A process id whose CPU time went down cannot be the same process, so its difference
            // would mean nothing.
            if (before == look->cpu.end() || now < before->second) {
                continue;
            }
            const double used = double((now - before->second).count());
            // With a share of 0.03 and 2000 ms elapsed, a renderer needs at least 60 ms of CPU
            // time to count. Asking for more than zero as well keeps the divisor in share() above
            // zero when the budget's share is 0.
            if (used > 0 && used >= budget_.busyShare * double(elapsed.count())) {
                busy[pid] = used;
            }
        }
        share(kind, value - look->value, elapsed, busy);
    }
    look = Look{at, value, cpu};
}

void StoreLedger::share(double Charge::*kind, qint64 growth, std::chrono::milliseconds elapsed,
                        const std::map<qint64, double>& busy) {
    if (growth < 0) {
        // What went was someone's: every charge shrinks by the same part.
        double total = 0;
        for (const auto& [pid, charge] : charges_) {
            total += charge.*kind;
        }
        if (total <= 0) {
            return;
        }
        // Charges of 300 and 100 MiB with 100 MiB gone keep 1 - 100/400 = 0.75 and become 225 and
        // 75. A drop larger than all charges together leaves them at zero, never below.
        const double keep = std::max(0.0, 1.0 - double(-growth) / total);
        for (auto& [pid, charge] : charges_) {
            charge.*kind *= keep;
        }
        return;
    }
    // At 4 MiB per second, 2 seconds give a floor of 8 MiB. Growth that reaches the floor is
    // charged in full, not just the part above it.
    const double floor = double(budget_.floorBytesPerSecond) * double(elapsed.count()) / 1000.0;
    if (busy.empty() || double(growth) < floor) {
        return;
    }
    double total = 0;
    for (const auto& [pid, used] : busy) {
        total += used;
    }
    for (const auto& [pid, used] : busy) {
        // Growth of 90 MiB between renderers that used 200 and 100 ms is charged as 60 and 30 MiB.
        // A renderer without a charge gets one here, starting at zero.
        charges_[pid].*kind += double(growth) * used / total;
    }
}

std::optional<std::chrono::milliseconds> CpuFromProcStat(QByteArrayView stat, long ticksPerSecond) {
    // The command name in parentheses may hold spaces and parentheses itself;
    // after it come the state (field 3) and, as fields 14 and 15, the user
    // and system time in clock ticks.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    // The list starts at field 3, so field 14 is at index 11 and field 15 at index 12.
    const QList<QByteArray> fields = stat.sliced(close + 1).toByteArray().simplified().split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    bool userOk = false;
    bool systemOk = false;
    const qint64 user = fields[11].toLongLong(&userOk);
    const qint64 system = fields[12].toLongLong(&systemOk);
    // Two values of at most max / 2000 add up to at most max / 1000, so the multiplication by 1000
    // below cannot overflow.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 2000;
    if (!userOk || !systemOk || user < 0 || system < 0 || user > kLimit || system > kLimit) {
        return std::nullopt;
    }
    // 250 user and 50 system ticks at 100 ticks per second make 3000 ms.
    return std::chrono::milliseconds((user + system) * 1000 / ticksPerSecond);
}

std::optional<std::chrono::milliseconds> ProcessCpuTime(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return CpuFromProcStat(file.read(4096), ::sysconf(_SC_CLK_TCK));
}

qint64 FolderDiskBytes(const QString& folder, int maxEntries) {
    struct Open {
        int fd;
        int depth;
    };
    std::vector<Open> pending;
    // A symbolic link in place of the folder itself fails to open, and the result is 0.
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
        // On success the stream owns the descriptor; on failure it is still ours to close.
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
            // This leaves only the inner loop, so the stream is still closed before the outer loop
            // stops too. The sum so far is returned, a lower bound.
            if (++entries > maxEntries) {
                break;
            }
            struct stat st {};
            if (::fstatat(dir.fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // gone meanwhile
            }
            // st_blocks counts units of 512 bytes, whatever the file system's own block size.
            // Subfolders add their own blocks too.
            bytes += qint64(st.st_blocks) * 512;
            if (S_ISDIR(st.st_mode) && dir.depth + 1 < kMaxDepth) {
                // Opening relative to the parent's descriptor keeps the walk in the folder being
                // read even if a path above it is renamed. O_NOFOLLOW refuses an entry that became
                // a link after fstatat looked at it.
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
    // Folders queued but not visited when the limit struck still hold open descriptors.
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
    // f_bavail leaves out the blocks reserved for root, and it counts in units of f_frsize.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

bool KeepBlobsOffDisk(const QString& blobFolder) {
    const QFileInfo info(blobFolder);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // isFile() follows links, so a link to a file has to be ruled out separately; otherwise the
    // permissions of its target would change.
    if (info.isFile() && !info.isSymLink()) {
        return QFile::setPermissions(blobFolder, ownerOnly);
    }
    if (info.isSymLink()) {
        QFile::remove(blobFolder); // the link only, never what it points to
    } else if (info.isDir()) {
        QDir(blobFolder).removeRecursively();
    }
    QDir().mkpath(info.absolutePath());
    // NewOnly fails when something is still at the path, such as a folder that could not be
    // removed completely, and the caller then gets false.
    QFile file(blobFolder);
    // Empty and private like the rest of the profile; the engine only needs
    // it to be there.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.setPermissions(ownerOnly);
}

} // namespace melvaro::browser
