#include "mpris/MusicPageBridge.h"

#include "browser/BrowserPage.h"
#include "browser/BrowserWidget.h"
#include "shared/UntrustedText.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace melvaro::mpris {

namespace {

// A command older than this is no longer what the user wants.
constexpr qint64 kLongestWaitMs = 30000;

QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // qFatal ends the process, so no caller ever gets an empty script in place of an
        // unreadable one.
        qFatal("missing built-in script %s", qPrintable(path));
    }
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript makeScript(const QString& name, const QString& source, quint32 world,
                            bool subFrames) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(subFrames);
    return script;
}

} // namespace

MusicPageBridge::MusicPageBridge(browser::BrowserWidget* browser, QObject* parent)
    : QObject(parent), webChannel_(new QWebChannel(this)) {
    webChannel_->registerObject(QStringLiteral("melvaroMedia"), &channel_);
    connect(&channel_, &MediaChannel::stateChanged, this, [this] {
        onAudible();
        emit changed();
    });
    connect(&channel_, &MediaChannel::reported, this, [this] {
        connected_ = true;
        deliver();
    });
    if (browser->view() != nullptr) {
        attach(browser->view()->page());
    }
    connect(browser, &browser::BrowserWidget::viewCreated, this,
            [this](QWebEngineView* view) { attach(view->page()); });
}

void MusicPageBridge::attach(QWebEnginePage* page) {
    if (page == nullptr || page == page_) {
        return;
    }
    page_ = page;
    // Media in frames counts too: players are often embedded from elsewhere.
    page->scripts().insert(makeScript(QStringLiteral("melvaro-media-hook"),
                                      resourceText(QStringLiteral(":/melvaro/mpris/media-hook.js")),
                                      QWebEngineScript::MainWorld, true));
    page->scripts().insert(makeScript(
        QStringLiteral("melvaro-media-bridge"),
        resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
            resourceText(QStringLiteral(":/melvaro/mpris/media-bridge.js")),
        kBridgeWorld, false));
    page->setWebChannel(webChannel_, kBridgeWorld);
    loaded_ = !page->isLoading() && !page->url().isEmpty();
    connect(page, &QWebEnginePage::loadStarted, this, &MusicPageBridge::onLoadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, [this] {
        loaded_ = true;
        channel_.loadEnded();
        deliver();
    });
    connect(page, &QWebEnginePage::titleChanged, this, &MusicPageBridge::pageTitleChanged);
    // A player the page keeps outside its document (new Audio()) is known
    // only to the hook; the page guard must not discard it while paused.
    if (auto* ours = qobject_cast<browser::BrowserPage*>(page)) {
        connect(&channel_, &MediaChannel::stateChanged, ours, [this, ours] {
            ours->setHoldsPlayer(channel_.state().status != MediaState::Status::Stopped);
        });
    }
    connect(page, &QWebEnginePage::recentlyAudibleChanged, this, [this] {
        onAudible();
        emit changed();
    });
    connect(page, &QWebEnginePage::lifecycleStateChanged, this,
            [this](QWebEnginePage::LifecycleState state) {
                // Its document is gone; the one loaded on waking must connect anew.
                if (state == QWebEnginePage::LifecycleState::Discarded) {
                    connected_ = false;
                    loaded_ = false;
                }
            });
}

void MusicPageBridge::onLoadStarted() {
    // A new document starts without media; its scripts report afresh.
    loaded_ = false;
    connected_ = false;
    heard_ = false;
    if (mutedByUs_ && page_ != nullptr) {
        page_->setAudioMuted(false);
    }
    mutedByUs_ = false;
    channel_.expectNewDocument();
}

void MusicPageBridge::onAudible() {
    if (page_ != nullptr && page_->recentlyAudible() &&
        channel_.state().webAudio == MediaState::WebAudio::Running) {
        heard_ = true;
    }
}

QString MusicPageBridge::pageTitle() const {
    return page_ ? WithoutFormatCharacters(page_->title().left(kLongestText)) : QString();
}

MediaState::Status MusicPageBridge::status() const {
    const bool audible = page_ != nullptr && page_->recentlyAudible();
    return PlaybackOf(channel_.state(), audible, heard_);
}

bool MusicPageBridge::isMuted() const {
    return page_ != nullptr && page_->isAudioMuted();
}

void MusicPageBridge::setMuted(bool muted) {
    if (page_ != nullptr && page_->isAudioMuted() != muted) {
        page_->setAudioMuted(muted);
        mutedByUs_ = muted;
        emit changed();
    }
}

void MusicPageBridge::send(const QString& action, double value) {
    if (page_ == nullptr) {
        return;
    }
    if (page_->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) {
        connected_ = false;
        loaded_ = false;
    }
    // A page asleep in the tray would get the command only when shown
    // again; a discarded one loads its document again.
    browser::WakePage(page_);
    pending_ = Pending{action, value, {}};
    pending_->age.start();
    deliver();
}

void MusicPageBridge::deliver() {
    if (!pending_ || !loaded_ || !connected_) {
        return;
    }
    const Pending order = *pending_;
    pending_.reset();
    if (!order.age.hasExpired(kLongestWaitMs)) {
        emit channel_.command(order.action, order.value);
    }
}

} // namespace melvaro::mpris
