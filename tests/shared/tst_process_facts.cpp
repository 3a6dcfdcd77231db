// What the system tells about processes and disks: the parsers of /proc's
// texts, and the readers on this process, its children and real folders.
#include "shared/ProcessFacts.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace melvaro;
using namespace melvaro::facts;

class ProcessFactsTest : public QObject {
    Q_OBJECT

private slots:
    void processStat_data() {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<QString>("state"); // empty: not a stat line
        QTest::addColumn<int>("cpuMs");     // user and system time at 100 ticks/s; -1: nothing
        QTest::newRow("running renderer")
            << QByteArray("4242 (QtWebEngineProc) R 1 2 3 0 -1 4194560 100 0 0 0 250 50 0 0\n")
            << "R" << 3000;
        QTest::newRow("line stops before the times")
            << QByteArray("7 (bash) S 1 2 3\n") << "S" << -1;
        QTest::newRow("ended, not reaped")
            << QByteArray("9 (sh) Z 1 9 9 0 -1 4227084 0 0 0 0 1 2 0 0") << "Z" << 30;
        QTest::newRow("name with spaces and parentheses")
            << QByteArray("77 (a) R) (c) S 1 2 3 0 -1 0 0 0 0 0 7 3 0") << "S" << 100;
        // A program may name itself so that its name reads as a whole line.
        QTest::newRow("name faking the fields")
            << QByteArray("77 (x) R 1 2 3 0 -1 0 0 0 0 0 900 900) D 1 2 3 0 -1 0 0 0 0 0 4 5")
            << "D" << 90;
        QTest::newRow("name ending in a space") << QByteArray("77 (x ) S 1 2 3") << "S" << -1;
        QTest::newRow("cut after the name") << QByteArray("77 (x)") << "" << -1;
        QTest::newRow("cut after the space") << QByteArray("77 (x) ") << "" << -1;
        QTest::newRow("no name") << QByteArray("77 x R 1 2 3") << "" << -1;
        QTest::newRow("number for a state") << QByteArray("77 (x) 12 1 2 3") << "" << -1;
        QTest::newRow("times not numbers")
            << QByteArray("77 (x) R 1 2 3 0 -1 0 0 0 0 0 a b") << "R" << -1;
        QTest::newRow("negative time")
            << QByteArray("77 (x) R 1 2 3 0 -1 0 0 0 0 0 -5 1") << "R" << -1;
        QTest::newRow("time that would overflow")
            << QByteArray("77 (x) R 1 2 3 0 -1 0 0 0 0 0 9000000000000000000 1") << "R" << -1;
        QTest::newRow("empty") << QByteArray() << "" << -1;
    }
    void processStat() {
        QFETCH(QByteArray, stat);
        QFETCH(QString, state);
        QFETCH(int, cpuMs);
        const std::optional<ProcessStat> facts = ParseProcessStat(stat);
        QCOMPARE(facts ? QString(QLatin1Char(facts->state)) : QString(), state);
        const auto cpu = facts ? CpuTimeOf(*facts, 100) : std::nullopt;
        QCOMPARE(cpu ? int(cpu->count()) : -1, cpuMs);
        if (facts) {
            QVERIFY(!CpuTimeOf(*facts, 0).has_value());
        }
    }

    void procStatus_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<qint64>("bytes"); // -1: nothing
        const QByteArray head = "Name:\tQtWebEngineProc\nVmPeak:\t 9999999 kB\nVmHWM:\t 88 kB\n";
        QTest::newRow("resident and swapped out")
            << head + "VmRSS:\t  1000 kB\nRssAnon:\t 9 kB\nVmSwap:\t  24 kB\n"
            << qint64(1024) * 1024;
        QTest::newRow("nothing swapped") << head + "VmRSS:\t  204800 kB\nVmSwap:\t       0 kB\n"
                                         << qint64(204800) * 1024;
        QTest::newRow("last line, no swap line") << head + "VmRSS:\t12 kB" << qint64(12) * 1024;
        QTest::newRow("kernel thread")
            << QByteArray("Name:\tkthreadd\nThreads:\t1\n") << qint64(-1);
        QTest::newRow("no unit") << head + "VmRSS:\t12\n" << qint64(-1);
        QTest::newRow("garbage value") << head + "VmRSS:\tlots kB\n" << qint64(-1);
        QTest::newRow("overflowing value") << head + "VmRSS:\t99999999999999999999 kB\n"
                                           << qint64(-1);
        QTest::newRow("prefix of another key") << QByteArray("VmRSSx:\t5 kB\n") << qint64(-1);
    }
    void procStatus() {
        QFETCH(QByteArray, status);
        QFETCH(qint64, bytes);
        QCOMPARE(MemoryFromProcStatus(status).value_or(-1), bytes);
    }

    void statm_data() {
        QTest::addColumn<QByteArray>("statm");
        QTest::addColumn<qint64>("bytes"); // -1: nothing
        QTest::newRow("address space in pages")
            << QByteArray("2048 300 100 1 0 500 0\n") << qint64(2048) * 4096;
        QTest::newRow("one field") << QByteArray("7") << qint64(7) * 4096;
        QTest::newRow("not a count") << QByteArray("x 1 2") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-3 1 2") << qint64(-1);
        QTest::newRow("would overflow") << QByteArray("9223372036854775807 1") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }
    void statm() {
        QFETCH(QByteArray, statm);
        QFETCH(qint64, bytes);
        QCOMPARE(AddressSpaceFromStatm(statm, 4096).value_or(-1), bytes);
    }

    void smapsRollup() {
        const QByteArray rollup = "55d0c8a2b000-7ffd2b9f5000 ---p 00000000 00:00 0    [rollup]\n"
                                  "Rss:              204800 kB\n"
                                  "Pss:               90000 kB\n"
                                  "Pss_Anon:          50000 kB\n"
                                  "Shared_Clean:      80000 kB\n"
                                  "Private_Clean:      1000 kB\n"
                                  "Private_Dirty:     60000 kB\n";
        const MappedMemory memory = MappedMemoryFromRollup(rollup);
        QCOMPARE(memory.pssKiB, qint64(90000));
        QCOMPARE(memory.privateKiB, qint64(61000));
        QCOMPARE(MappedMemoryFromRollup("").pssKiB, qint64(0));
    }

    void children() {
        QCOMPARE(ProcessIdsFromChildren("12 345 6 \n"), (QList<qint64>{12, 345, 6}));
        QCOMPARE(ProcessIdsFromChildren(""), QList<qint64>{});
        QCOMPARE(ProcessIdsFromChildren("x -3 0 7"), QList<qint64>{7});
    }

    void ownProcess() {
        const qint64 self = ::getpid();
        const std::optional<ProcessStat> stat = ReadProcessStat(self);
        QVERIFY(stat.has_value());
        QCOMPARE(stat->state, 'R'); // this thread, asking
        QVERIFY(stat->cpuTicks.has_value());
        QVERIFY(ProcessMemoryBytes(self).value_or(0) > 1024 * 1024);
        QVERIFY(ProcessAddressSpaceBytes(self).value_or(0) >= ProcessMemoryBytes(self).value_or(0));
        const MappedMemory mapped = ProcessMappedMemory(self);
        QVERIFY(mapped.pssKiB > 0);
        QVERIFY(mapped.privateKiB > 0);
        const QByteArray program = QFile::encodeName(QCoreApplication::arguments().value(0));
        QVERIFY2(ProcessCommandLine(self).startsWith(QByteArray(program + '\0')),
                 ProcessCommandLine(self).constData());
        // CPU time used shows, within a tick or two.
        const std::chrono::milliseconds before =
            ProcessCpuTime(self).value_or(std::chrono::hours(1));
        QDeadlineTimer deadline(10000);
        while (ProcessCpuTime(self).value_or(before) < before + std::chrono::milliseconds(50) &&
               !deadline.hasExpired()) {
        }
        QVERIFY(ProcessCpuTime(self).value_or(before) >= before + std::chrono::milliseconds(50));
    }

    void noSuchProcess() {
        for (const qint64 pid : {qint64(0), qint64(-1)}) {
            QVERIFY(!ReadProcessStat(pid).has_value());
            QVERIFY(!ProcessCpuTime(pid).has_value());
            QVERIFY(!ProcessMemoryBytes(pid).has_value());
            QCOMPARE(ProcessMappedMemory(pid).pssKiB, qint64(0));
            QCOMPARE(ProcessCommandLine(pid), QByteArray());
        }
        QVERIFY(ClockTicksPerSecond() > 0);
    }

    // A child that ended reads as ended until it is reaped, then as gone.
    void endedChild() {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::_exit(0);
        }
        QTRY_COMPARE(ReadProcessStat(child).value_or(ProcessStat{}).state, 'Z');
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(!ReadProcessStat(child).has_value());
    }

    // The processes below this one, grandchildren included, children first.
    void descendants() {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; wait")});
        QVERIFY(shell.waitForStarted());
        QTRY_VERIFY(shell.canReadLine());
        const qint64 sleeper = shell.readLine().trimmed().toLongLong();
        QVERIFY(sleeper > 0);
        const QList<qint64> found = DescendantProcesses(::getpid());
        QVERIFY(found.contains(shell.processId()));
        QVERIFY(found.indexOf(shell.processId()) < found.indexOf(sleeper));
        QCOMPARE(DescendantProcesses(shell.processId()), QList<qint64>{sleeper});
        // Once the child has run its program.
        QTRY_COMPARE(ProcessCommandLine(sleeper), QByteArray("sleep\0"
                                                             "60\0",
                                                             9));
        QCOMPARE(DescendantProcesses(sleeper), QList<qint64>{});
        ::kill(pid_t(sleeper), SIGTERM);
        QVERIFY(shell.waitForFinished());
    }

    // Open through a link too: the link's target is what the process holds.
    void openFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cookies"));
        const QString link = dir.filePath(QStringLiteral("link"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(path, link));
        QVERIFY(ProcessHasOpen(path));
        QVERIFY(ProcessHasOpen(link));
        file.close();
        QVERIFY(!ProcessHasOpen(path));
        QVERIFY(!ProcessHasOpen(dir.filePath(QStringLiteral("missing"))));
    }

    void freeDisk() {
        QTemporaryDir dir;
        QVERIFY(FreeDiskBytes(dir.path()).value_or(0) > 0);
        QVERIFY(!FreeDiskBytes(dir.filePath(QStringLiteral("missing/x"))).has_value());
    }

    // What a folder takes on disk: allocated blocks, links never followed,
    // a bounded number of entries looked at.
    void folderDiskBytes_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<qint64>("least");
        QTest::addColumn<qint64>("most");
        constexpr qint64 kMiB = 1 << 20;
        QTest::newRow("written file") << "written" << 10000 << 4 * kMiB << 5 * kMiB;
        QTest::newRow("sparse file of 1 GiB") << "sparse" << 10000 << qint64(0) << kMiB;
        QTest::newRow("links to a file and a folder elsewhere")
            << "links" << 10000 << qint64(0) << kMiB;
        QTest::newRow("files in subfolders") << "nested" << 10000 << qint64(3) * (64 << 10) << kMiB;
        QTest::newRow("50 files, 10 looked at")
            << "many" << 10 << qint64(9) * (64 << 10) << qint64(10) * (68 << 10);
        QTest::newRow("missing folder") << "missing" << 10000 << qint64(0) << qint64(0);
    }
    void folderDiskBytes() {
        QFETCH(QString, content);
        QFETCH(int, maxEntries);
        QFETCH(qint64, least);
        QFETCH(qint64, most);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString root = dir.filePath(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
        if (content == QLatin1String("written")) {
            QVERIFY(test::writeFile(root + QStringLiteral("/data"), QByteArray(4 << 20, 'x')));
        } else if (content == QLatin1String("sparse")) {
            QFile sparse(root + QStringLiteral("/sparse"));
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(1) << 30));
        } else if (content == QLatin1String("links")) {
            const QString big = elsewhere.filePath(QStringLiteral("big"));
            QVERIFY(test::writeFile(big, QByteArray(8 << 20, 'y')));
            QVERIFY(QFile::link(big, root + QStringLiteral("/link")));
            QVERIFY(QFile::link(elsewhere.path(), root + QStringLiteral("/a/folderLink")));
        } else if (content == QLatin1String("nested")) {
            for (const char* name : {"/one", "/a/two", "/a/b/three"}) {
                QVERIFY(test::writeFile(root + QLatin1String(name), QByteArray(64 << 10, 'z')));
            }
        } else if (content == QLatin1String("many")) {
            for (int i = 0; i < 50; ++i) {
                QVERIFY(test::writeFile(root + QStringLiteral("/%1").arg(i),
                                        QByteArray(64 << 10, 'z')));
            }
        } else {
            QVERIFY(QDir(root).removeRecursively());
        }
        const qint64 used = FolderDiskBytes(root, maxEntries);
        QVERIFY2(used >= least && used <= most, qPrintable(QString::number(used)));
    }
};

QTEST_GUILESS_MAIN(ProcessFactsTest)
#include "tst_process_facts.moc"
