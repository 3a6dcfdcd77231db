#pragma once

// The physical pages a process tree has resident, each counted once however
// many of its processes map it (from /proc/<pid>/pagemap), and what they
// are: the main process's heap, anonymous memory, fonts, libraries and other
// files, and every helper process on its own. Unlike PSS, nothing is split
// with programs outside the tree, so two trees measured at the same time do
// not flatter the one that shares most with the other.
//
// The kernel shows page frame numbers to root only; for other users every
// present page reads as frame 0, which framesKnown() tells.
#include "shared/ProcessFacts.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace melvaro::bench {

class ResidentPages {
public:
    // Walks root and every process below it. The first process, and kind,
    // to show a page keeps it; the root is walked first.
    void addTree(qint64 root) {
        QList<qint64> pids = facts::DescendantProcesses(root);
        std::sort(pids.begin(), pids.end()); // in the order started, mostly
        addProcess(root, QByteArray());
        std::map<QByteArray, int> seen;
        for (const qint64 pid : pids) {
            const QByteArray type = helperType(pid);
            addProcess(pid, type + ' ' + QByteArray::number(++seen[type]));
        }
    }

    qint64 uniqueKiB() const { return qint64(frames_.size()) * pageKiB(); }
    bool framesKnown() const { return sawFrames_ || frames_.empty(); }

    // KiB by kind: "heap", "anonymous", "fonts", "libraries", "other files"
    // for the root; "<helper type> <n>" for the others, numbered by process
    // id, so two trees' rows line up.
    std::map<QByteArray, qint64> kibByKind() const {
        std::map<QByteArray, qint64> kib;
        for (const auto& [frame, kind] : frames_) {
            kib[kinds_[kind]] += pageKiB();
        }
        return kib;
    }

private:
    static qint64 pageKiB() { return 4; }

    static QByteArray helperType(qint64 pid) {
        const QList<QByteArray> args =
            facts::ProcessCommandLine(pid).replace(' ', '\0').split('\0');
        QByteArray type = "helper";
        for (const QByteArray& a : args) {
            if (a.startsWith("--type=")) {
                type = a.mid(7);
            }
        }
        return type;
    }

    static QByteArray kindOfMapping(const QByteArray& path) {
        if (path == "[heap]") {
            return "heap";
        }
        if (path.isEmpty() || path.startsWith("[anon") || path.startsWith("[stack") ||
            path.startsWith("/memfd:") || path.startsWith("/dev/shm")) {
            return "anonymous";
        }
        const QByteArray lower = path.toLower();
        for (const char* font : {".ttf", ".otf", ".ttc", ".pfb", ".woff"}) {
            if (lower.endsWith(font)) {
                return "fonts";
            }
        }
        if (lower.contains(".so")) {
            return "libraries";
        }
        return path.startsWith('[') ? QByteArray("anonymous") : QByteArray("other files");
    }

    quint32 kindIndex(const QByteArray& kind) {
        const auto found = std::find(kinds_.begin(), kinds_.end(), kind);
        if (found != kinds_.end()) {
            return quint32(found - kinds_.begin());
        }
        kinds_.push_back(kind);
        return quint32(kinds_.size() - 1);
    }

    void addProcess(qint64 pid, const QByteArray& helper) {
        QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
        QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
        if (!smaps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly)) {
            return; // gone meanwhile
        }
        quint64 start = 0;
        quint64 end = 0;
        QByteArray path;
        // /proc files tell no size: read to the end, not while !atEnd().
        const QList<QByteArray> lines = smaps.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (isMappingLine(line)) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                const QList<QByteArray> range = fields[0].split('-');
                start = range.value(0).toULongLong(nullptr, 16);
                end = range.value(1).toULongLong(nullptr, 16);
                path = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
            } else if (line.startsWith("Rss:")) {
                const QList<QByteArray> rss = line.simplified().split(' ');
                if (rss.value(1).toLongLong() > 0) {
                    addRange(pagemap, start, end,
                             kindIndex(helper.isEmpty() ? kindOfMapping(path) : helper));
                }
            }
        }
    }

    static bool isMappingLine(const QByteArray& line) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        return dash > 0 && space > dash && line.at(0) != ' ' &&
               std::all_of(line.begin(), line.begin() + dash,
                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    }

    // Reads the range's page map in chunks: a reserved heap of gigabytes
    // with a few megabytes in it costs one read per chunk, no more.
    void addRange(QFile& pagemap, quint64 start, quint64 end, quint32 kind) {
        constexpr quint64 kPage = 4096;
        constexpr quint64 kChunkPages = 8192;
        std::vector<std::uint64_t> entries(kChunkPages);
        for (quint64 page = start / kPage; page < end / kPage; page += kChunkPages) {
            const quint64 count = std::min(kChunkPages, end / kPage - page);
            if (!pagemap.seek(qint64(page * sizeof(std::uint64_t)))) {
                return;
            }
            const qint64 got = pagemap.read(reinterpret_cast<char*>(entries.data()),
                                            qint64(count * sizeof(std::uint64_t)));
            for (qint64 i = 0; i < got / qint64(sizeof(std::uint64_t)); ++i) {
                const std::uint64_t entry = entries[size_t(i)];
                if ((entry >> 63) == 0) {
                    continue; // not present (swapped or never touched)
                }
                const std::uint64_t frame = entry & ((std::uint64_t(1) << 55) - 1);
                sawFrames_ = sawFrames_ || frame != 0;
                frames_.emplace(frame, kind);
            }
        }
    }

    std::unordered_map<std::uint64_t, quint32> frames_;
    std::vector<QByteArray> kinds_;
    bool sawFrames_ = false;
};

} // namespace melvaro::bench
