#include "browser/PageMenu.h"

#include "browser/BrowserEngine.h"
#include "browser/SourceWindow.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace melvaro::browser {

namespace {

// Separators left at an end or side by side once items have gone.
void tidySeparators(QMenu& menu) {
    bool previousWasSeparator = true;
    QAction* lastVisible = nullptr;
    for (QAction* action : menu.actions()) {
        if (!action->isVisible()) {
            continue;
        }
        if (action->isSeparator() && previousWasSeparator) {
            menu.removeAction(action);
            continue;
        }
        previousWasSeparator = action->isSeparator();
        lastVisible = action;
    }
    if (lastVisible != nullptr && lastVisible->isSeparator()) {
        menu.removeAction(lastVisible);
    }
}

} // namespace

void FitPageMenu(QMenu& menu, QWebEngineView& view) {
    QWebEnginePage* page = view.page();
    for (const QWebEnginePage::WebAction downloads :
         {QWebEnginePage::SavePage, QWebEnginePage::DownloadLinkToDisk,
          QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk}) {
        menu.removeAction(page->action(downloads));
    }
    QAction* engineSource = page->action(QWebEnginePage::ViewSource);
    if (menu.actions().contains(engineSource)) {
        const QUrl url = page->url();
        if (BrowserEngine::isAllowedTopLevel(url)) {
            auto* source = new QAction(QStringLiteral("查看页面源代码"), &menu);
            source->setObjectName(QStringLiteral("viewPageSource"));
            QObject::connect(
                source, &QAction::triggered, &view, [view = QPointer<QWebEngineView>(&view), url] {
                    if (view != nullptr) {
                        SourceWindow::Show(view->page()->profile(), url, view->window());
                    }
                });
            menu.insertAction(engineSource, source);
        }
        menu.removeAction(engineSource);
    }
    tidySeparators(menu);
}

} // namespace melvaro::browser
