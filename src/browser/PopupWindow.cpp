/*
 * Builds a popup around its own browser and ties the window to the page in it. The constructor
 * fixes size and place, creates the page and connects its signals; openIn then hands that page to
 * the engine's request, so the new content loads into it. Title and address changes both end in
 * updateTitle.
 */
#include "browser/PopupWindow.h"

#include "browser/BrowserWidget.h"
#include "browser/PageTexts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <algorithm>

namespace melvaro::browser {

namespace {

const QSize kDefaultSize(560, 640);
const QSize kMinimumSize(320, 240);

// The size the page asked for (window.open's width and height), kept within
// the screen; the place is left to the window manager, over the owner.
QSize popupSize(QSize requested, const QWidget* owner) {
    // isEmpty() holds when either side is zero or less, so a request with only a width gets the
    // default for both.
    if (requested.isEmpty()) {
        requested = kDefaultSize;
    }
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QSize most = screen != nullptr ? screen->availableSize() * 9 / 10 : kDefaultSize;
    // On a 1920 x 1080 area the most is 1728 x 972. The limit is itself raised to the minimum, so
    // a tiny screen cannot push the popup below 320 x 240.
    return requested.expandedTo(kMinimumSize).boundedTo(most.expandedTo(kMinimumSize));
}

} // namespace

PopupWindow::PopupWindow(BrowserEngine* engine, QWidget* owner, QSize requestedSize)
    : QWidget(owner, Qt::Window), browser_(new BrowserWidget(engine, this)) {
    setObjectName(QStringLiteral("popupWindow"));
    // Closing deletes the window, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(popupSize(requestedSize, owner));
    if (owner != nullptr) {
        // This has to follow resize(), as rect() gives the popup's own half size for centring.
        move(owner->frameGeometry().center() - rect().center());
    }
    browser_->materialize();
    QWebEnginePage* page = browser_->view()->page();
    connect(page, &QWebEnginePage::titleChanged, this, &PopupWindow::updateTitle);
    connect(page, &QWebEnginePage::urlChanged, this, &PopupWindow::updateTitle);
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    updateTitle();
}

void PopupWindow::openIn(QWebEngineNewWindowRequest& request) {
    request.openIn(browser_->view()->page());
    updateTitle();
}

void PopupWindow::updateTitle() {
    const QWebEnginePage* page = browser_->view()->page();
    // Until a navigation has given the page an address, the requested one names the host.
    const QUrl url = page->url().isEmpty() ? page->requestedUrl() : page->url();
    setWindowTitle(PopupWindowTitle(page->title(), url));
}

} // namespace melvaro::browser
