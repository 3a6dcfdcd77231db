#include "payloads/capture/LeaveScreen.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace melvaro::payloads {

namespace {

// Uncovered windows repaint from their own event loops; this is their time.
constexpr int kRepaintSettleMs = 150;
// A window system that does not report hidden windows unexposed.
constexpr int kLeaveWaitMs = 3000;

// Watches the window until it is no longer exposed, then runs the rest once.
class LeaveWatch : public QObject {
public:
    LeaveWatch(QWidget* window, std::function<void()> then)
        : QObject(window), handle_(window->windowHandle()), then_(std::move(then)) {
        if (handle_ == nullptr || !handle_->isExposed()) {
            QTimer::singleShot(0, this, &LeaveWatch::left);
            return;
        }
        handle_->installEventFilter(this);
        QTimer::singleShot(kLeaveWaitMs, this, &LeaveWatch::left);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == handle_ && event->type() == QEvent::Expose && !handle_->isExposed()) {
            // After the event is handled: the window system's own handling
            // of the unmap finishes first.
            QTimer::singleShot(0, this, &LeaveWatch::left);
        }
        return false;
    }

private:
    void left() {
        if (done_) {
            return;
        }
        done_ = true;
        if (handle_ != nullptr) {
            handle_->removeEventFilter(this);
        }
        SyncWithWindowSystem();
        QTimer::singleShot(kRepaintSettleMs, this, [this] {
            const std::function<void()> then = std::move(then_);
            deleteLater();
            then();
        });
    }

    QPointer<QWindow> handle_;
    std::function<void()> then_;
    bool done_ = false;
};

} // namespace

void AfterLeavingScreen(QWidget* window, std::function<void()> then) {
    new LeaveWatch(window, std::move(then));
}

} // namespace melvaro::payloads
