#include "browser/BrowserWidget.h"

#include "browser/BrowserEngine.h"
#include "browser/BrowserPage.h"
#include "browser/HungPage.h"
#include "browser/PopupWindow.h"
#include "browser/StoppedPage.h"

#include <QAction>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <utility>

namespace melvaro::browser {

namespace {

constexpr int kProgressHeight = 3;
constexpr qreal kZoomStep = 0.1;
constexpr qreal kZoomMin = 0.25;
constexpr qreal kZoomMax = 5.0;

} // namespace

BrowserWidget::BrowserWidget(BrowserEngine* engine, QWidget* parent)
    : QWidget(parent), engine_(engine), progress_(new QProgressBar(this)),
      leaveFullScreen_(new QAction(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Drawn over the page's top edge, so the page does not jump while loading.
    progress_->setObjectName(QStringLiteral("loadProgress"));
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background: transparent; }"
                       "QProgressBar::chunk { background: #2b8ae2; }"));
    progress_->hide();

    const auto page = [this] { return view_ ? view_->page() : nullptr; };
    addShortcut({QKeySequence(Qt::Key_F5)}, [this] { reload(); });
    addShortcut({QKeySequence(Qt::ALT | Qt::Key_Left)}, [page] {
        if (QWebEnginePage* p = page()) {
            p->triggerAction(QWebEnginePage::Back);
        }
    });
    addShortcut({QKeySequence(Qt::ALT | Qt::Key_Right)}, [page] {
        if (QWebEnginePage* p = page()) {
            p->triggerAction(QWebEnginePage::Forward);
        }
    });
    const auto zoomBy = [page](qreal step) {
        if (QWebEnginePage* p = page()) {
            p->setZoomFactor(std::clamp(p->zoomFactor() + step, kZoomMin, kZoomMax));
        }
    };
    addShortcut({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                [zoomBy] { zoomBy(kZoomStep); });
    addShortcut({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [zoomBy] { zoomBy(-kZoomStep); });
    addShortcut({QKeySequence(Qt::CTRL | Qt::Key_0)}, [page] {
        if (QWebEnginePage* p = page()) {
            p->setZoomFactor(1.0);
        }
    });

    leaveFullScreen_->setShortcut(QKeySequence(Qt::Key_Escape));
    leaveFullScreen_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    leaveFullScreen_->setEnabled(false); // Esc belongs to the page otherwise
    connect(leaveFullScreen_, &QAction::triggered, this, [page] {
        if (QWebEnginePage* p = page()) {
            p->triggerAction(QWebEnginePage::ExitFullScreen);
        }
    });
    addAction(leaveFullScreen_);
}

BrowserWidget::~BrowserWidget() {
    // A page waiting for a dialog is still on the call stack below us: it
    // must outlive this frame, so the engine keeps it until the wait is over.
    BrowserPage* p = page();
    if (p != nullptr && p->isWaitingForDialog() && engine_ != nullptr) {
        engine_->keepUntilReleased(p);
    }
    // The engine answers the page's open scripts while it destroys the page
    // with our children: a hang or load signal sent then must not reach
    // this widget, which is no longer one.
    if (view_ != nullptr) {
        disconnect(view_->page(), nullptr, this, nullptr);
    }
}

StoppedPage* BrowserWidget::stoppedPage() const {
    return stopped_;
}

HungPage* BrowserWidget::hungPage() const {
    return hung_;
}

BrowserPage* BrowserWidget::page() const {
    return view_ != nullptr ? qobject_cast<BrowserPage*>(view_->page()) : nullptr;
}

void BrowserWidget::addShortcut(const QList<QKeySequence>& keys, std::function<void()> action) {
    auto* a = new QAction(this);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, std::move(action));
    addAction(a);
}

void BrowserWidget::navigate(const QUrl& url) {
    // The engine would run a javascript: address in the shown page instead of
    // navigating; the navigation rules apply to written addresses too.
    if (!BrowserEngine::isAllowedTopLevel(url)) {
        return;
    }
    if (view_ == nullptr) {
        pending_ = url;
        hasPending_ = true;
        return;
    }
    if (BrowserPage* p = page()) {
        p->leaveDocument(); // the user leaves the page: its questions are moot
        engine_->quietenHiddenPages(p);
        p->wake(); // a page at rest would take the address only when shown
    }
    navigating_ = url;
    if (isHung() && restartWith(url)) {
        return;
    }
    view_->load(url);
}

void BrowserWidget::reload() {
    BrowserPage* p = page();
    if (p == nullptr) {
        return;
    }
    if (showsOfflineCopy()) {
        retryOnline();
        return;
    }
    navigating_ = p->url();
    if (isHung() && restartWith(p->url())) {
        return;
    }
    p->triggerAction(QWebEnginePage::Reload);
}

bool BrowserWidget::isHung() const {
    const BrowserPage* p = page();
    return p != nullptr && p->isUnresponsive();
}

bool BrowserWidget::restartWith(const QUrl& url) {
    BrowserPage* p = page();
    if (p == nullptr || engine_ == nullptr ||
        !engine_->stopRenderer(p, BrowserPage::StopReason::Restart)) {
        return false;
    }
    delete hung_;
    restartUrl_ = url;
    navigating_.clear(); // once: a page that hangs again is offered for ending
    return true;
}

void BrowserWidget::onUnresponsiveChanged(bool unresponsive) {
    if (!unresponsive) {
        delete hung_;
        return;
    }
    // The user asked for another page (or this one again) while it hung.
    if (!navigating_.isEmpty() && restartWith(navigating_)) {
        return;
    }
    if (hung_ != nullptr || stopped_ != nullptr) {
        return;
    }
    hung_ = new HungPage(this);
    connect(hung_, &HungPage::endRequested, this, [this] {
        if (BrowserPage* p = page(); p != nullptr && engine_ != nullptr) {
            engine_->stopRenderer(p, BrowserPage::StopReason::Unresponsive);
        }
        delete hung_;
    });
    connect(hung_, &HungPage::waitRequested, this, [this] {
        if (BrowserPage* p = page()) {
            p->giveTime();
        }
        delete hung_;
    });
}

QUrl BrowserWidget::address() const {
    if (view_ == nullptr) {
        return pending_;
    }
    // The offline page stands in for the address that could not be reached.
    if (!fallback_.isEmpty() && view_->url() == fallback_) {
        return fallbackFor_;
    }
    return view_->url();
}

bool BrowserWidget::showsOfflineCopy() const {
    return view_ != nullptr && !fallback_.isEmpty() && view_->url() == fallback_;
}

void BrowserWidget::retryOnline() {
    if (showsOfflineCopy()) {
        navigating_ = fallbackFor_;
        view_->load(fallbackFor_);
    }
}

void BrowserWidget::setOfflineFallback(const QUrl& primary, const QUrl& offline) {
    fallbackFor_ = primary;
    fallback_ = offline;
}

void BrowserWidget::materialize() {
    if (view_ != nullptr || engine_ == nullptr) {
        return;
    }
    view_ = engine_->createView(this);
    // A page with an offline stand-in never shows the engine's error page,
    // so none is made: making one has the sandboxed renderer look up the
    // desktop's font through fontconfig, which finds no configuration there
    // and says so on the standard error.
    if (!fallback_.isEmpty()) {
        view_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // The page menu's reload would only load the offline copy again;
        // the primary load that follows replaces that reload.
        connect(view_->pageAction(QWebEnginePage::Reload), &QAction::triggered, this,
                &BrowserWidget::retryOnline);
    }
    layout()->addWidget(view_);
    QWebEnginePage* page = view_->page();
    connect(page, &QWebEnginePage::loadingChanged, this, &BrowserWidget::onLoadingChanged);
    connect(page, &QWebEnginePage::loadProgress, progress_, &QProgressBar::setValue);
    connect(page, &QWebEnginePage::fullScreenRequested, this,
            &BrowserWidget::onFullScreenRequested);
    connect(page, &QWebEnginePage::newWindowRequested, this, &BrowserWidget::onNewWindowRequested);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            &BrowserWidget::onRendererTerminated);
    if (auto* browserPage = qobject_cast<BrowserPage*>(page)) {
        browserPage->setDialogHost(this);
        connect(browserPage, &BrowserPage::unresponsiveChanged, this,
                &BrowserWidget::onUnresponsiveChanged);
    }
    placeProgressBar();
    if (hasPending_) {
        hasPending_ = false;
        view_->load(pending_);
    }
    emit viewCreated(view_);
}

void BrowserWidget::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        delete stopped_; // a new renderer shows the page again
        progress_->setValue(0);
        progress_->show();
        progress_->raise();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        navigating_.clear();
        progress_->hide();
        if (!fallback_.isEmpty() && info.url() == fallbackFor_ && view_ != nullptr) {
            view_->load(fallback_);
        }
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        navigating_.clear();
        progress_->hide();
        return;
    }
}

void BrowserWidget::onFullScreenRequested(QWebEngineFullScreenRequest request) {
    // Full screen within the window: the page's element fills this browser.
    request.accept();
    fullScreen_ = request.toggleOn();
    leaveFullScreen_->setEnabled(fullScreen_);
}

// Only a popup the user asked for opens, in a window of its own: a page's
// popup never replaces the page (and its player) that opened it.
void BrowserWidget::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
    if (!BrowserPage::mayOpenPopup(request) || engine_ == nullptr) {
        return; // not opened: window.open() gives the page null
    }
    QWidget* owner = popupOwner();
    if (owner->findChildren<PopupWindow*>(Qt::FindDirectChildrenOnly).size() >=
        PopupWindow::kMaxPerOwner) {
        return;
    }
    auto* popup = new PopupWindow(engine_, owner, request.requestedGeometry().size());
    popup->openIn(request);
    popup->show();
}

QWidget* BrowserWidget::popupOwner() {
    QWidget* top = window();
    if (auto* popup = qobject_cast<PopupWindow*>(top); popup != nullptr && popup->owner()) {
        return popup->owner(); // a popup's popups belong to the program window too
    }
    return top;
}

void BrowserWidget::onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status) {
    BrowserPage* p = page();
    if (p == nullptr || status == QWebEnginePage::NormalTerminationStatus) {
        return;
    }
    p->cancelDialog();
    progress_->hide();
    delete hung_;
    delete stopped_;
    const BrowserPage::StopReason reason = p->stopReason();
    p->setStopReason(BrowserPage::StopReason::None); // told; the next renderer starts clean
    if (reason == BrowserPage::StopReason::Restart && !restartUrl_.isEmpty()) {
        // Once the engine is done with the ended renderer.
        QMetaObject::invokeMethod(
            this,
            [this, url = std::exchange(restartUrl_, QUrl())] {
                if (view_ != nullptr) {
                    view_->load(url);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    restartUrl_.clear();
    stopped_ = new StoppedPage(this, reason == BrowserPage::StopReason::OverMemoryBudget
                                         ? StoppedPage::Reason::OverMemoryBudget
                                     : reason == BrowserPage::StopReason::Unresponsive
                                         ? StoppedPage::Reason::Unresponsive
                                         : StoppedPage::Reason::Ended);
    connect(stopped_, &StoppedPage::reloadRequested, this, &BrowserWidget::reloadStoppedPage);
}

void BrowserWidget::reloadStoppedPage() {
    if (showsOfflineCopy()) {
        retryOnline();
    } else if (BrowserPage* p = page()) {
        p->triggerAction(QWebEnginePage::Reload);
    }
}

void BrowserWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeProgressBar();
}

void BrowserWidget::placeProgressBar() {
    progress_->setGeometry(0, 0, width(), kProgressHeight);
    progress_->raise();
}

} // namespace melvaro::browser
