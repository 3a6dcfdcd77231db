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

QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing built-in script %s", qPrintable(path));
    }
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript makeScript(const QString& name, const QString& source, quint32 world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

MusicPageBridge::MusicPageBridge(browser::BrowserWidget* browser, QObject* parent)
    : QObject(parent), webChannel_(new QWebChannel(this)) {
    webChannel_->registerObject(QStringLiteral("melvaroMedia"), &channel_);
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
    page->scripts().insert(makeScript(QStringLiteral("melvaro-media-hook"),
                                      resourceText(QStringLiteral(":/melvaro/mpris/media-hook.js")),
                                      QWebEngineScript::MainWorld));
    page->scripts().insert(makeScript(
        QStringLiteral("melvaro-media-bridge"),
        resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
            resourceText(QStringLiteral(":/melvaro/mpris/media-bridge.js")),
        kBridgeWorld));
    page->setWebChannel(webChannel_, kBridgeWorld);
    // A new document starts without media; its scripts report afresh.
    connect(page, &QWebEnginePage::loadStarted, &channel_, &MediaChannel::reset);
    connect(page, &QWebEnginePage::titleChanged, this, &MusicPageBridge::pageTitleChanged);
    // A player the page keeps outside its document (new Audio()) is known
    // only to the hook; the page guard must not discard it while paused.
    if (auto* ours = qobject_cast<browser::BrowserPage*>(page)) {
        connect(&channel_, &MediaChannel::stateChanged, ours, [this, ours] {
            ours->setHoldsPlayer(channel_.state().status != MediaState::Status::Stopped);
        });
    }
}

QString MusicPageBridge::pageTitle() const {
    return page_ ? WithoutFormatCharacters(page_->title().left(kLongestText)) : QString();
}

void MusicPageBridge::send(const QString& action) {
    // A page asleep in the tray would get the command only when shown again.
    browser::WakePage(page_);
    emit channel_.command(action);
}

} // namespace melvaro::mpris
