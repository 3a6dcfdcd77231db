#include "pageguard/PageLifecycle.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace melvaro::pageguard {

namespace {

// Asked before a page is frozen, in a world of its own so the page's scripts
// cannot answer for it. form: a focused field, or one whose value the user
// changed. player: a media element with a source that has played (paused
// now, or ended), in the page or a frame of its origin, whose place a reload
// would lose.
const QString kPageInUse = QStringLiteral(R"JS((() => {
  const formInUse = () => {
    const a = document.activeElement;
    if (a && (a.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(a.tagName))) return true;
    for (const f of document.querySelectorAll('input, textarea')) {
      if (f.type === 'checkbox' || f.type === 'radio') {
        if (f.checked !== f.defaultChecked) return true;
      } else if (f.type !== 'hidden' && f.value !== f.defaultValue) {
        return true;
      }
    }
    return false;
  };
  // The page and the frames of its own origin (others cannot be looked into).
  const docs = [document];
  for (let i = 0; i < docs.length && docs.length < 64; ++i) {
    for (const f of docs[i].querySelectorAll('iframe, frame')) {
      try {
        if (f.contentDocument) docs.push(f.contentDocument);
      } catch (e) {
        // another origin's frame
      }
    }
  }
  const played = (m) => !!(m.currentSrc || m.srcObject) && (m.played.length > 0 || m.currentTime > 0);
  const player = docs.some((d) => [...d.querySelectorAll('audio, video')].some(played));
  return {form: formInUse(), player};
})())JS");

PageRest restOf(QWebEnginePage::LifecycleState state) {
    switch (state) {
    case QWebEnginePage::LifecycleState::Active:
        return PageRest::Active;
    case QWebEnginePage::LifecycleState::Frozen:
        return PageRest::Frozen;
    case QWebEnginePage::LifecycleState::Discarded:
        return PageRest::Discarded;
    }
    return PageRest::Active;
}

QWebEnginePage::LifecycleState stateOf(PageRest rest) {
    switch (rest) {
    case PageRest::Active:
        return QWebEnginePage::LifecycleState::Active;
    case PageRest::Frozen:
        return QWebEnginePage::LifecycleState::Frozen;
    case PageRest::Discarded:
        return QWebEnginePage::LifecycleState::Discarded;
    }
    return QWebEnginePage::LifecycleState::Active;
}

constexpr std::chrono::milliseconds kAnswerTimeout{5000};

} // namespace

PageLifecycle::PageLifecycle(QWebEnginePage* page, PageRestDelays delays)
    : QObject(page), page_(page), delays_(delays) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PageLifecycle::review);
    connect(page, &QWebEnginePage::visibleChanged, this, &PageLifecycle::onVisibleChanged);
    connect(page, &QWebEnginePage::recentlyAudibleChanged, this, &PageLifecycle::onAudibleChanged);
    connect(page, &QWebEnginePage::recommendedStateChanged, this, &PageLifecycle::review);
    connect(page, &QWebEnginePage::loadingChanged, this, &PageLifecycle::review);
    // A new document has played nothing yet.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { documentPlayer_ = false; });
    everShown_ = page->isVisible();
    restartQuietClock();
    review();
}

void PageLifecycle::setDelays(PageRestDelays delays) {
    delays_ = delays;
    review();
}

void PageLifecycle::setHoldsPlayer(bool holds) {
    if (holds != reportedPlayer_) {
        reportedPlayer_ = holds;
        review();
    }
}

void PageLifecycle::touch() {
    wake();
    restartQuietClock();
    review();
}

PageFacts PageLifecycle::facts() const {
    PageFacts f;
    f.visible = page_->isVisible();
    f.audible = page_->recentlyAudible();
    f.loading = page_->isLoading();
    f.recommended = restOf(page_->recommendedState());
    f.everShown = everShown_;
    f.holdsPlayer = reportedPlayer_ || documentPlayer_;
    f.quietFor = quiet_.isValid() ? std::chrono::milliseconds(quiet_.elapsed())
                                  : std::chrono::milliseconds::zero();
    return f;
}

void PageLifecycle::onVisibleChanged(bool visible) {
    if (visible) {
        everShown_ = true;
        wake(); // at once: the user is looking at it
    }
    restartQuietClock();
    review();
}

void PageLifecycle::onAudibleChanged(bool audible) {
    if (audible) {
        wake();
    } else if (quiet_.isValid()) {
        // Counted silent already: the engine tells of the end of a sound a
        // couple of seconds late, and that must not wake a sleeping page.
        review();
        return;
    }
    restartQuietClock();
    review();
}

void PageLifecycle::restartQuietClock() {
    if (page_->isVisible() || page_->recentlyAudible()) {
        quiet_.invalidate();
    } else {
        quiet_.start();
    }
}

void PageLifecycle::review() {
    if (page_ == nullptr) {
        return;
    }
    const PageFacts now = facts();
    const PageRest rest = RestFor(now, delays_);
    const PageRest current = restOf(page_->lifecycleState());
    if (rest == PageRest::Active) {
        wake();
    } else if (current == PageRest::Active && !isAsking()) {
        // Only an active page can answer; a frozen one was asked already.
        asking_.start();
        page_->runJavaScript(kPageInUse, QWebEngineScript::ApplicationWorld,
                             [self = QPointer<PageLifecycle>(this)](const QVariant& answer) {
                                 if (self == nullptr) {
                                     return;
                                 }
                                 self->asking_.invalidate();
                                 const QVariantMap inUse = answer.toMap();
                                 // Frozen, the page cannot start playing:
                                 // the answer holds until it wakes.
                                 self->documentPlayer_ =
                                     inUse.value(QStringLiteral("player")).toBool();
                                 if (inUse.value(QStringLiteral("form")).toBool()) {
                                     self->restartQuietClock(); // ask again later
                                     self->review();
                                     return;
                                 }
                                 // Things may have changed while the page answered.
                                 self->settle(RestFor(self->facts(), self->delays_));
                             });
    } else if (current != rest && !isAsking()) {
        settle(rest);
    }
    auto next = NextReview(now, delays_);
    if (isAsking() && (next == std::chrono::milliseconds::zero() || next > kAnswerTimeout)) {
        next = kAnswerTimeout; // in case the answer never comes
    }
    if (next > std::chrono::milliseconds::zero()) {
        timer_.start(next);
    } else {
        timer_.stop();
    }
}

bool PageLifecycle::isAsking() const {
    return asking_.isValid() && !asking_.hasExpired(kAnswerTimeout.count());
}

void PageLifecycle::settle(PageRest rest) {
    if (rest == PageRest::Active) {
        wake();
        return;
    }
    // The engine discards only a frozen page.
    if (rest == PageRest::Discarded && page_->lifecycleState() == stateOf(PageRest::Active)) {
        page_->setLifecycleState(stateOf(PageRest::Frozen));
    }
    if (page_->lifecycleState() != stateOf(rest)) {
        page_->setLifecycleState(stateOf(rest));
    }
}

void PageLifecycle::wake() {
    if (page_->lifecycleState() != QWebEnginePage::LifecycleState::Active) {
        page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }
}

} // namespace melvaro::pageguard
