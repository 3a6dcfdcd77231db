/*
 * Reads memory use, run state and parentage of processes from /proc. Parsing is kept apart from
 * reading: each parser takes plain text, and a thin function beside it fetches that text for a
 * process id. A process can end at any moment, so an unreadable file counts as no answer rather
 * than an error. The ownership check joins the walk over descendants with the command line test.
 */
#include "browser/RendererMemory.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QSet>
#include <limits>
#include <unistd.h>

namespace melvaro::browser {

namespace {

// /proc/<pid>/status is about 1.5 kB, a renderer's command line a few kB.
constexpr qint64 kMaxProcFileBytes = 64 * 1024;

// The key must start a line and be followed directly by a colon, so a longer name beginning with
// the same letters does not match. "VmRSS: 100 kB" gives 102400 bytes. A matching line with
// another unit or a bad number ends the search with nothing.
std::optional<qint64> kilobytesOf(QByteArrayView status, QByteArrayView key) {
    qsizetype from = 0;
    while (from < status.size()) {
        qsizetype end = status.indexOf('\n', from);
        if (end < 0) {
            end = status.size();
        }
        const QByteArrayView line = status.sliced(from, end - from);
        if (line.startsWith(key) && line.size() > key.size() && line[key.size()] == ':') {
            QByteArray value = line.sliced(key.size() + 1).trimmed().toByteArray();
            if (!value.endsWith(" kB")) {
                return std::nullopt;
            }
            value.chop(3);
            bool ok = false;
            const qint64 kb = value.trimmed().toLongLong(&ok);
            // This bound keeps the multiplication by 1024 from overflowing.
            if (!ok || kb < 0 || kb > (std::numeric_limits<qint64>::max() / 1024)) {
                return std::nullopt;
            }
            return kb * 1024;
        }
        from = end + 1;
    }
    return std::nullopt;
}

QByteArray readProcFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(kMaxProcFileBytes);
}

// A runaway fork chain must not make the walk endless.
constexpr int kMaxDescendants = 4096;

} // namespace

std::optional<qint64> MemoryFromProcStatus(QByteArrayView status) {
    const std::optional<qint64> rss = kilobytesOf(status, "VmRSS");
    if (!rss) {
        return std::nullopt;
    }
    // A missing or unreadable swap line counts as zero, while the resident size is required: 2048
    // kB resident and 512 kB swapped make 2621440 bytes.
    return *rss + kilobytesOf(status, "VmSwap").value_or(0);
}

std::optional<qint64> ProcessMemoryBytes(qint64 pid) {
    const QByteArray status = readProcFile(pid, "status");
    if (status.isEmpty()) {
        return std::nullopt;
    }
    return MemoryFromProcStatus(status);
}

std::optional<char> StateFromProcStat(QByteArrayView stat) {
    // The command name in parentheses may hold spaces and parentheses itself.
    const qsizetype close = stat.lastIndexOf(')');
    // For "7 (a) b) S 1" the last parenthesis is the one after b, and the state stands two places
    // further on. The size check comes first, so neither index runs past the end.
    if (close < 0 || close + 2 >= stat.size() || stat[close + 1] != ' ') {
        return std::nullopt;
    }
    const char state = stat[close + 2];
    // The state must be a single character, followed by a space or the end of the text.
    if (state < 'A' || state > 'z' || (close + 3 < stat.size() && stat[close + 3] != ' ')) {
        return std::nullopt;
    }
    return state;
}

std::optional<char> ProcessState(qint64 pid) {
    return StateFromProcStat(readProcFile(pid, "stat"));
}

bool IsWebEngineCommandLine(QByteArrayView cmdline) {
    // A forked renderer may rewrite its command line as one spaced text.
    const QByteArrayList args = cmdline.toByteArray().replace('\0', ' ').split(' ');
    // The slash in the pattern makes the whole file name match, not just its ending. An empty
    // command line gives one empty argument, which fails the test.
    return !args.isEmpty() && args.first().endsWith("/QtWebEngineProcess");
}

bool IsOwnWebEngineProcess(qint64 pid) {
    // Both tests are needed: another program's engine process has the same command line, and our
    // descendants may include other programs. The process id is checked first, which spares the
    // walk for an invalid one.
    return pid > 0 && DescendantProcesses(qint64(::getpid())).contains(pid) &&
           IsWebEngineCommandLine(readProcFile(pid, "cmdline"));
}

QList<qint64> ProcessIdsFromChildren(QByteArrayView children) {
    QList<qint64> ids;
    // Empty text splits into one empty field, which does not parse as a number and is dropped.
    for (const QByteArray& field : children.toByteArray().simplified().split(' ')) {
        bool ok = false;
        const qint64 id = field.toLongLong(&ok);
        if (ok && id > 0) {
            ids << id;
        }
    }
    return ids;
}

// Walks breadth first, and the result leaves out the root itself. The kernel lists children under
// the thread that started them, so every thread of a parent has to be read.
QList<qint64> DescendantProcesses(qint64 root) {
    QList<qint64> found;
    QSet<qint64> seen{root};
    QList<qint64> parents{root};
    // The limit is checked once per parent, so the children of the last one read may carry the
    // list past it.
    while (!parents.isEmpty() && found.size() < kMaxDescendants) {
        const qint64 parent = parents.takeFirst();
        const QString taskDir = QStringLiteral("/proc/%1/task").arg(parent);
        const QStringList tasks = QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            QFile file(taskDir + QLatin1Char('/') + task + QStringLiteral("/children"));
            // A thread that ended since the listing has no file left; the walk goes on with the
            // others.
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            for (const qint64 child : ProcessIdsFromChildren(file.read(kMaxProcFileBytes))) {
                // A process may turn up twice when it gets a new parent during the walk; it is
                // listed and visited once.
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

} // namespace melvaro::browser
