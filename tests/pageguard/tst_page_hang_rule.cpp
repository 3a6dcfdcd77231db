// The hang watch's rule: when a page that stopped answering is offered for
// ending, or stopped.
#include "pageguard/PageHang.h"

#include <QTest>
#include <chrono>

using namespace melvaro::pageguard;

class PageHangRuleTest : public QObject {
    Q_OBJECT

private slots:
    // When a page that stopped answering is offered for ending, or stopped.
    void hangVerdict_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("audible");
        QTest::addColumn<bool>("dialogWaiting");
        QTest::addColumn<int>("unansweredMs");
        QTest::addColumn<double>("running");
        QTest::addColumn<HangVerdict>("verdict");
        constexpr auto answering = HangVerdict::Answering;
        constexpr auto hung = HangVerdict::Hung;
        constexpr auto stop = HangVerdict::Stop;
        QTest::newRow("answers in time") << true << false << false << 500 << 1.0 << answering;
        QTest::newRow("shown, busy, silent") << true << false << false << 2000 << 0.9 << hung;
        QTest::newRow("running half the time") << true << false << false << 2000 << 0.5 << hung;
        QTest::newRow("mostly asleep") << true << false << false << 60000 << 0.4 << answering;
        QTest::newRow("silent but idle: the answer is held up")
            << true << false << false << 60000 << 0.01 << answering;
        QTest::newRow("a dialog holds every answer")
            << true << false << true << 60000 << 1.0 << answering;
        QTest::newRow("hidden, not long") << false << false << false << 3000 << 1.0 << hung;
        QTest::newRow("hidden and silent, long") << false << false << false << 5000 << 1.0 << stop;
        QTest::newRow("hidden but playing: the user decides")
            << false << true << false << 60000 << 1.0 << hung;
        QTest::newRow("shown, long: never stopped unasked")
            << true << false << false << 60000 << 1.0 << hung;
    }
    void hangVerdict() {
        QFETCH(bool, visible);
        QFETCH(bool, audible);
        QFETCH(bool, dialogWaiting);
        QFETCH(int, unansweredMs);
        QFETCH(double, running);
        QFETCH(HangVerdict, verdict);
        const HangDelays delays{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)};
        const HangFacts facts{visible, audible, dialogWaiting,
                              std::chrono::milliseconds(unansweredMs), running};
        QCOMPARE(HangVerdictFor(facts, delays), verdict);
    }
};

QTEST_GUILESS_MAIN(PageHangRuleTest)
#include "tst_page_hang_rule.moc"
