// The rest keeper's rule: how far a page nobody sees or hears is put to
// rest, and when it is looked at again.
#include "pageguard/PageRest.h"

#include <QTest>
#include <chrono>

using namespace melvaro::pageguard;

class PageRestRuleTest : public QObject {
    Q_OBJECT

private slots:
    // Freeze after 1 s of quiet, discard after 10 s: what each page gets,
    // and when it should be looked at again.
    void pageRest_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("audible");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("everShown");
        QTest::addColumn<PageRest>("recommended");
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<PageRest>("rest");
        QTest::addColumn<int>("nextMs");
        QTest::addColumn<bool>("holdsPlayer");
        constexpr auto active = PageRest::Active;
        constexpr auto frozen = PageRest::Frozen;
        constexpr auto discarded = PageRest::Discarded;
        QTest::newRow("shown") << true << false << false << true << discarded << 60000 << active
                               << 0 << false;
        QTest::newRow("playing") << false << true << false << true << discarded << 60000 << active
                                 << 0 << false;
        QTest::newRow("loading") << false << false << true << true << discarded << 60000 << active
                                 << 0 << false;
        QTest::newRow("engine keeps it")
            << false << false << false << true << active << 60000 << active << 0 << false;
        QTest::newRow("just hidden")
            << false << false << false << true << discarded << 400 << active << 600 << false;
        QTest::newRow("quiet a while")
            << false << false << false << true << discarded << 1000 << frozen << 9000 << false;
        QTest::newRow("quiet long")
            << false << false << false << true << discarded << 10000 << discarded << 0 << false;
        QTest::newRow("never shown: dropped once asleep")
            << false << false << false << false << discarded << 1000 << discarded << 0 << false;
        QTest::newRow("never shown, just hidden")
            << false << false << false << false << discarded << 400 << active << 600 << false;
        QTest::newRow("typed into: frozen at most")
            << false << false << false << true << frozen << 60000 << frozen << 0 << false;
        // A started player, paused now: asleep, but kept whatever the engine says.
        QTest::newRow("paused player: frozen at most")
            << false << false << false << true << discarded << 60000 << frozen << 0 << true;
        QTest::newRow("paused player, never shown")
            << false << false << false << false << discarded << 1000 << frozen << 0 << true;
        QTest::newRow("paused player, just hidden")
            << false << false << false << true << discarded << 400 << active << 600 << true;
    }
    void pageRest() {
        QFETCH(bool, visible);
        QFETCH(bool, audible);
        QFETCH(bool, loading);
        QFETCH(bool, everShown);
        QFETCH(PageRest, recommended);
        QFETCH(int, quietMs);
        QFETCH(PageRest, rest);
        QFETCH(int, nextMs);
        QFETCH(bool, holdsPlayer);
        const PageRestDelays delays{std::chrono::milliseconds(1000),
                                    std::chrono::milliseconds(10000)};
        const PageFacts facts{visible,     audible,   loading,
                              recommended, everShown, std::chrono::milliseconds(quietMs),
                              holdsPlayer};
        QCOMPARE(RestFor(facts, delays), rest);
        QCOMPARE(NextReview(facts, delays).count(), qint64(nextMs));
    }

    // With the program's own delays, a page never shown goes well before
    // the freeze; one that was shown waits for it.
    void neverShownGoesSoon_data() {
        QTest::addColumn<bool>("everShown");
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<PageRest>("rest");
        QTest::addColumn<int>("nextMs");
        QTest::newRow("never shown, settling") << false << 4000 << PageRest::Active << 1000;
        QTest::newRow("never shown, quiet") << false << 5000 << PageRest::Discarded << 0;
        QTest::newRow("shown once, quiet") << true << 5000 << PageRest::Active << 25000;
    }
    void neverShownGoesSoon() {
        QFETCH(bool, everShown);
        QFETCH(int, quietMs);
        QFETCH(PageRest, rest);
        QFETCH(int, nextMs);
        PageFacts facts;
        facts.recommended = PageRest::Discarded;
        facts.everShown = everShown;
        facts.quietFor = std::chrono::milliseconds(quietMs);
        QCOMPARE(RestFor(facts, PageRestDelays{}), rest);
        QCOMPARE(NextReview(facts, PageRestDelays{}).count(), qint64(nextMs));
    }
};

QTEST_GUILESS_MAIN(PageRestRuleTest)
#include "tst_page_rest_rule.moc"
