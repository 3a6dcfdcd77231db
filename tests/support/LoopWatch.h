#pragma once

// Watches this thread's event loop: a timer ticks at a short interval, and
// the longest wait between two ticks (or since the last one) tells how long
// the loop stalled, so a test can bound it instead of only seeing it resume.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace melvaro::test {

class LoopWatch {
public:
    explicit LoopWatch(int intervalMs = 10) {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
            ++ticks_;
        });
        timer_.start(intervalMs);
    }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;

    // The longest gap so far, counting the one still open.
    qint64 longestGapMs() const { return std::max(longest_, clock_.elapsed() - last_); }
    int ticks() const { return ticks_; }
    // Runs events until `count` more ticks came.
    bool waitForTicks(int count, int timeoutMs = 10000) {
        const int until = ticks_ + count;
        return QTest::qWaitFor([&] { return ticks_ >= until; }, timeoutMs);
    }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    int ticks_ = 0;
};

} // namespace melvaro::test
