// The loops run inside handlers: which ones a closing window ends, and that
// what waits for them runs only once the last has returned. Real event
// loops, closed by what closes them in the program: a quit of the loop.
#include "shared/NestedLoop.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

using melvaro::NestedLoop;

namespace {

// Runs a registered loop owned by owner, calling during() from inside it;
// returns once something closed it.
void runLoop(QObject* owner, const std::function<void()>& during) {
    QEventLoop loop;
    const NestedLoop registered(owner, [&loop] { loop.quit(); });
    QTimer::singleShot(0, &loop, during);
    loop.exec();
}

} // namespace

class NestedLoopTest : public QObject {
    Q_OBJECT

private slots:
    void closeWithinTheWindow_data() {
        QTest::addColumn<QString>("owner"); // the loop's owner: window, child, other or none
        QTest::addColumn<bool>("closed");   // closed when the window closes
        QTest::newRow("the window itself") << "window" << true;
        QTest::newRow("a widget inside it") << "child" << true;
        QTest::newRow("another window") << "other" << false;
        QTest::newRow("the whole program") << "none" << false;
    }
    // A closing window ends the loops of its own dialogs and pages only.
    void closeWithinTheWindow() {
        QFETCH(QString, owner);
        QFETCH(bool, closed);
        QObject window;
        auto* child = new QObject(&window);
        QObject other;
        QObject* owners[] = {&window, child, &other, nullptr};
        const QStringList names{"window", "child", "other", "none"};
        bool ended = false;
        QEventLoop loop;
        const NestedLoop registered(owners[names.indexOf(owner)], [&] {
            ended = true;
            loop.quit();
        });
        QVERIFY(NestedLoop::Running());
        NestedLoop::CloseWithin(&window);
        QCOMPARE(ended, closed);
    }

    // A loop whose owner has gone is closed with any window: nothing it
    // belonged to is left to answer it.
    void ownerGoneIsClosed() {
        auto owner = std::make_unique<QObject>();
        bool ended = false;
        const NestedLoop registered(owner.get(), [&ended] { ended = true; });
        owner.reset();
        QObject window;
        NestedLoop::CloseWithin(&window);
        QVERIFY(ended);
    }

    // What waits for the loops (a window's deletion, the end of the
    // program) runs from the outer loop once the last one has returned.
    void afterLoopsWaitsForTheLast() {
        QObject context;
        std::vector<QString> order;
        runLoop(nullptr, [&] {
            NestedLoop::AfterLoops(&context, [&order] { order.push_back("after"); });
            runLoop(nullptr, [&] {
                order.push_back("inner");
                NestedLoop::CloseAll();
            });
            order.push_back("inner returned");
            NestedLoop::CloseAll();
        });
        order.push_back("outer returned");
        QVERIFY(!NestedLoop::Running());
        QTRY_COMPARE(order.size(), std::size_t(4));
        QCOMPARE(order,
                 (std::vector<QString>{"inner", "inner returned", "outer returned", "after"}));
    }

    void afterLoopsWithoutLoopsIsQueued() {
        QObject context;
        bool ran = false;
        NestedLoop::AfterLoops(&context, [&ran] { ran = true; });
        QVERIFY(!ran); // never inside the caller
        QTRY_VERIFY(ran);
    }

    void afterLoopsDropsWhenItsContextWent() {
        auto context = std::make_unique<QObject>();
        bool ran = false;
        NestedLoop::AfterLoops(context.get(), [&ran] { ran = true; });
        context.reset();
        QObject marker;
        bool later = false;
        NestedLoop::AfterLoops(&marker, [&later] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!ran);
    }

    // Last: the end of the program lasts until the process goes. A loop
    // opened after it is closed as soon as it runs.
    void endAllClosesLoopsOpenedLater() {
        bool firstEnded = false;
        runLoop(nullptr, [&] {
            NestedLoop::EndAll();
            firstEnded = true;
        });
        QVERIFY(firstEnded);
        QVERIFY(NestedLoop::Ending());
        QEventLoop later;
        bool timedOut = false;
        const NestedLoop registered(nullptr, [&later] { later.quit(); });
        // Only a bound on a broken close: the loop returns at its first round.
        QTimer::singleShot(30000, &later, [&] {
            timedOut = true;
            later.quit();
        });
        later.exec();
        QVERIFY(!timedOut);
    }
};

QTEST_GUILESS_MAIN(NestedLoopTest)
#include "tst_nested_loop.moc"
