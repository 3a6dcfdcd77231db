#include "pageguard/PageHangWatch.h"

#include "pageguard/RendererMemory.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

namespace melvaro::pageguard {

PageHangWatch::PageHangWatch(QWebEnginePage* page) : QObject(page), page_(page) {
    // A new renderer has not been asked anything yet.
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, [this] {
        forget();
        setVerdict(HangVerdict::Answering);
    });
}

void PageHangWatch::review(bool dialogWaiting, const HangDelays& delays) {
    if (page_ == nullptr) {
        return;
    }
    const qint64 pid = page_->renderProcessPid();
    if (pid <= 0 || pid != pid_ || dialogWaiting ||
        page_->lifecycleState() != QWebEnginePage::LifecycleState::Active) {
        forget();
        setVerdict(HangVerdict::Answering);
        if (pid > 0 && !dialogWaiting &&
            page_->lifecycleState() == QWebEnginePage::LifecycleState::Active) {
            ask(pid);
        }
        return;
    }
    if (!asked_.isValid()) {
        ask(pid);
        return;
    }
    HangFacts facts;
    facts.visible = page_->isVisible();
    facts.audible = page_->recentlyAudible();
    facts.unanswered = std::chrono::milliseconds(asked_.elapsed());
    ++looks_;
    running_ += ProcessState(pid) == 'R' ? 1 : 0;
    facts.running = double(running_) / double(looks_);
    setVerdict(HangVerdictFor(facts, delays));
}

void PageHangWatch::giveTime() {
    forget();
    setVerdict(HangVerdict::Answering);
}

void PageHangWatch::ask(qint64 pid) {
    pid_ = pid;
    asked_.start();
    looks_ = 0;
    running_ = 0;
    page_->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                         [self = QPointer<PageHangWatch>(this)](const QVariant&) {
                             // Any answer, also to an older question: the thread runs.
                             if (self != nullptr) {
                                 self->asked_.invalidate();
                                 self->setVerdict(HangVerdict::Answering);
                             }
                         });
}

void PageHangWatch::forget() {
    asked_.invalidate();
    pid_ = 0;
}

void PageHangWatch::setVerdict(HangVerdict verdict) {
    if (verdict != verdict_) {
        verdict_ = verdict;
        emit verdictChanged(verdict);
    }
}

} // namespace melvaro::pageguard
