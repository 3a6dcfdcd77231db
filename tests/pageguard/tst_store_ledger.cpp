// The page store's ledger: what the program grew by, charged to the renderers
// that ran meanwhile.
#include "pageguard/PageStore.h"

#include <QTest>
#include <chrono>
#include <optional>
#include <utility>

using namespace melvaro::pageguard;

namespace {

// One look of the page store's ledger, as changes since the look before:
// the time passed, what the program and its storage grew by (MiB), and the
// CPU time the renderers A and B used (-1: the renderer is gone).
struct StoreStep {
    int ms = 500;
    int memoryMiB = 0;
    int diskMiB = 0;
    int cpuA = 0;
    int cpuB = 0;
};
using StoreSteps = QList<StoreStep>;

StoreSteps times(int n, StoreStep step) {
    return StoreSteps(n, step);
}

} // namespace

Q_DECLARE_METATYPE(StoreSteps)

class StoreLedgerTest : public QObject {
    Q_OBJECT

private slots:
    // Budgets of 100 MiB in memory and on disk, growth under 4 MiB/s
    // nobody's (the budget's own floor), a tenth of a core counts as
    // running, charges halve in a minute. When A and B are first stopped
    // (1-based step; 0: never).
    void storeLedger_data() {
        QTest::addColumn<StoreSteps>("steps");
        QTest::addColumn<int>("stopA");
        QTest::addColumn<int>("stopB");
        const StoreStep flood{500, 30, 0, 300, 10};
        QTest::newRow("a flood, the other page idle") << times(10, flood) << 4 << 0;
        QTest::newRow("two running pages share the growth")
            << times(5, {500, 30, 0, 300, 100}) << 5 << 0;
        QTest::newRow("slow growth is nobody's") << times(400, {500, 1, 0, 300, 300}) << 0 << 0;
        // 1 MiB in 260 ms and in 240 ms, all of it A's: 3.8 and 4.2 MiB/s.
        // Charged, either would reach the budget in about half a minute.
        QTest::newRow("growth just under the floor") << times(400, {260, 1, 0, 150, 2}) << 0 << 0;
        QTest::newRow("growth just over the floor") << times(400, {240, 1, 0, 150, 2}) << 117 << 0;
        QTest::newRow("growth while no page runs") << times(10, {500, 30, 0, 20, 20}) << 0 << 0;
        QTest::newRow("memory given back is taken off the charge")
            << times(3, flood) + StoreSteps{{500, -60, 0, 300, 10}} + times(2, flood) +
                   StoreSteps{flood}
            << 7 << 0;
        QTest::newRow("old charges fade")
            << times(3, flood) + StoreSteps{{120000, 0, 0, 0, 0}} + times(2, flood) << 0 << 0;
        QTest::newRow("disk, measured every other look")
            << times(4, {500, 0, 40, 10, 300}) << 0 << 4;
        QTest::newRow("an ended renderer's charge goes with it")
            << times(3, flood) + StoreSteps{{500, 0, 0, -1, 10}} + times(3, flood) << 0 << 0;
    }
    void storeLedger() {
        QFETCH(StoreSteps, steps);
        QFETCH(int, stopA);
        QFETCH(int, stopB);
        constexpr qint64 kA = 11;
        constexpr qint64 kB = 22;
        PageStoreBudget budget;
        budget.memory = qint64(100) << 20;
        budget.disk = qint64(100) << 20;
        budget.halfLife = std::chrono::minutes(1);
        budget.busyShare = 0.1;
        StoreLedger ledger(budget);
        StoreSample sample;
        sample.at = std::chrono::hours(1);
        sample.memory = qint64(300) << 20;
        qint64 disk = qint64(50) << 20;
        sample.disk = disk;
        sample.cpu = {{kA, std::chrono::seconds(5)}, {kB, std::chrono::seconds(5)}};
        QVERIFY(ledger.record(sample).isEmpty());
        int stoppedA = 0;
        int stoppedB = 0;
        for (int i = 0; i < steps.size(); ++i) {
            const StoreStep& step = steps[i];
            sample.at += std::chrono::milliseconds(step.ms);
            sample.memory += qint64(step.memoryMiB) << 20;
            disk += qint64(step.diskMiB) << 20;
            // Measured every other look, as the program walks the disk less often.
            sample.disk = i % 2 == 1 ? std::optional<qint64>(disk) : std::nullopt;
            for (const auto& [pid, used] : {std::pair{kA, step.cpuA}, std::pair{kB, step.cpuB}}) {
                if ((pid == kA ? stoppedA : stoppedB) != 0) {
                    continue; // stopped for good
                }
                if (used < 0) {
                    sample.cpu.erase(pid);
                } else {
                    sample.cpu[pid] += std::chrono::milliseconds(used);
                }
            }
            for (const qint64 pid : ledger.record(sample)) {
                (pid == kA ? stoppedA : stoppedB) = i + 1;
                ledger.forget(pid);
                sample.cpu.erase(pid);
            }
            if (stoppedA != 0 && stoppedB != 0) {
                break;
            }
        }
        QCOMPARE(stoppedA, stopA);
        QCOMPARE(stoppedB, stopB);
    }
};

QTEST_GUILESS_MAIN(StoreLedgerTest)
#include "tst_store_ledger.moc"
