// The process facts the guard reads from /proc: memory, state, CPU time,
// the web engine's helpers and the process tree.
#include "pageguard/PageStore.h"
#include "pageguard/RendererMemory.h"

#include <QTest>
#include <unistd.h>

using namespace melvaro::pageguard;

class RendererMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void procStatus_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<qint64>("bytes"); // -1: nothing
        const QByteArray head = "Name:\tQtWebEngineProc\nVmPeak:\t 9999999 kB\n";
        QTest::newRow("resident") << head + "VmRSS:\t  204800 kB\nVmSwap:\t       0 kB\n"
                                  << qint64(204800) * 1024;
        QTest::newRow("swapped out counts")
            << head + "VmRSS:\t  1000 kB\nRssAnon:\t 9 kB\nVmSwap:\t  24 kB\n"
            << qint64(1024) * 1024;
        QTest::newRow("no swap line") << head + "VmRSS:\t12 kB" << qint64(12) * 1024;
        QTest::newRow("kernel thread")
            << QByteArray("Name:\tkthreadd\nThreads:\t1\n") << qint64(-1);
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

    void procStat_data() {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<QString>("state"); // empty: nothing
        QTest::addColumn<int>("cpuMs");     // user and system time at 100 ticks/s; -1: nothing
        QTest::newRow("running renderer")
            << QByteArray("4242 (QtWebEngineProc) R 1 2 3 0 -1 4194560 100 0 0 0 250 50\n") << "R"
            << 3000;
        QTest::newRow("sleeping") << QByteArray("7 (bash) S 1 2 3\n") << "S" << -1;
        QTest::newRow("name with spaces and parentheses")
            << QByteArray("77 (a) R) (c) S 1 2 3 0 -1 0 0 0 0 0 7 3 0") << "S" << 100;
        QTest::newRow("cut short") << QByteArray("77 (x)") << "" << -1;
        QTest::newRow("no name") << QByteArray("77 x R 1 2 3") << "" << -1;
        QTest::newRow("not a state") << QByteArray("77 (x) 12 1 2 3") << "" << -1;
        QTest::newRow("times not numbers")
            << QByteArray("77 (x) R 1 2 3 0 -1 0 0 0 0 0 a b") << "R" << -1;
        QTest::newRow("negative time")
            << QByteArray("77 (x) R 1 2 3 0 -1 0 0 0 0 0 -5 1") << "R" << -1;
        QTest::newRow("empty") << QByteArray() << "" << -1;
    }
    void procStat() {
        QFETCH(QByteArray, stat);
        QFETCH(QString, state);
        QFETCH(int, cpuMs);
        const std::optional<char> found = StateFromProcStat(stat);
        QCOMPARE(found ? QString(QLatin1Char(*found)) : QString(), state);
        const auto cpu = CpuFromProcStat(stat, 100);
        QCOMPARE(cpu ? int(cpu->count()) : -1, cpuMs);
    }

    void ownProcessIsMeasured() {
        const std::optional<qint64> own = ProcessMemoryBytes(::getpid());
        QVERIFY(own.has_value());
        QVERIFY(*own > 1024 * 1024);
        QCOMPARE(ProcessState(::getpid()).value_or(0), 'R'); // this thread, asking
        QVERIFY(!ProcessMemoryBytes(0).has_value());
        QVERIFY(!IsOwnWebEngineProcess(::getpid())); // not a helper
        QVERIFY(!IsOwnWebEngineProcess(1));          // not ours
    }

    void webEngineCommandLine_data() {
        QTest::addColumn<QByteArray>("cmdline");
        QTest::addColumn<bool>("helper");
        using namespace Qt::Literals::StringLiterals;
        QTest::newRow("renderer") << "/usr/lib/qt6/libexec/QtWebEngineProcess\0--type=renderer\0"
                                     "--lang=zh\0"_ba
                                  << true;
        QTest::newRow("rewritten")
            << "/usr/lib/qt6/libexec/QtWebEngineProcess --type=renderer --lang=zh\0"_ba << true;
        QTest::newRow("other program") << "/usr/bin/bash\0--type=renderer\0"_ba << false;
        QTest::newRow("helper named in an argument")
            << "/usr/bin/sh\0-c\0/usr/lib/qt6/libexec/QtWebEngineProcess"_ba << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void webEngineCommandLine() {
        QFETCH(QByteArray, cmdline);
        QFETCH(bool, helper);
        QCOMPARE(IsWebEngineCommandLine(cmdline), helper);
    }

    void children() {
        QCOMPARE(ProcessIdsFromChildren("12 345 6 \n"), (QList<qint64>{12, 345, 6}));
        QCOMPARE(ProcessIdsFromChildren(""), QList<qint64>{});
        QCOMPARE(ProcessIdsFromChildren("x -3 0 7"), QList<qint64>{7});
    }
};

QTEST_GUILESS_MAIN(RendererMemoryTest)
#include "tst_renderer_memory.moc"
