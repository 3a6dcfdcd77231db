#include "browser/SourceWindow.h"

#include "browser/PageTexts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace melvaro::browser {

namespace {

const QSize kSize(760, 600);

// Only the source it was given: a link in the source leads nowhere. The
// engine asks for the page's own address as the source viewer loads it.
class SourcePage : public QWebEnginePage {
public:
    SourcePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    void showSourceOf(const QUrl& page) {
        allowed_ = page;
        setUrl(QUrl(QStringLiteral("view-source:") + page.toString(QUrl::FullyEncoded)));
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return isMainFrame && url == allowed_;
    }

private:
    QUrl allowed_;
};

} // namespace

SourceWindow::SourceWindow(QWebEngineProfile* profile, QWidget* owner)
    : QWidget(owner, Qt::Window), view_(new QWebEngineView(this)) {
    setObjectName(QStringLiteral("sourceWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    view_->setPage(new SourcePage(profile, view_));
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    resize(screen != nullptr ? kSize.boundedTo(screen->availableSize() * 9 / 10) : kSize);
    if (owner != nullptr) {
        move(owner->frameGeometry().center() - rect().center());
    }
}

SourceWindow* SourceWindow::Show(QWebEngineProfile* profile, const QUrl& page, QWidget* owner) {
    auto* window = owner != nullptr
                       ? owner->findChild<SourceWindow*>(QString(), Qt::FindDirectChildrenOnly)
                       : nullptr;
    if (window == nullptr) {
        window = new SourceWindow(profile, owner);
    }
    window->load(page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void SourceWindow::load(const QUrl& page) {
    page_ = page;
    setWindowTitle(QStringLiteral("页面源代码 - ") + HostLabel(page));
    static_cast<SourcePage*>(view_->page())->showSourceOf(page);
}

} // namespace melvaro::browser
