#pragma once

// What the suites that drive real web pages share: a tone to play, a page
// around a body, a script's value, loading an address, clicking a page and
// opening its context menu.
#include "browser/BrowserWidget.h"
#include "support/Processes.h"
#include "support/TestHttpServer.h"
#include "support/Wav.h"

#include <QApplication>
#include <QByteArray>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <optional>

namespace melvaro::test {

inline HttpResponse html(const QByteArray& body, const QByteArray& title = "page") {
    return HttpResponse::ok("<!DOCTYPE html><html><head><meta charset=utf-8><title>" + title +
                                "</title></head><body>" + body + "</body></html>",
                            "text/html; charset=utf-8");
}

// Runs script in the page and waits for its value; invalid when none came.
inline QVariant evalJs(QWebEnginePage* page, const QString& script, int timeoutMs = 5000) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant& v) { *result = v; });
    if (!QTest::qWaitFor([&result] { return result->has_value(); }, timeoutMs)) {
        return {};
    }
    return result->value_or(QVariant());
}

// Navigates the browser and waits for the page to load; false when it did
// not, or failed to.
inline bool load(browser::BrowserWidget* b, const QUrl& url, int timeoutMs = 20000) {
    QSignalSpy finished(b->view()->page(), &QWebEnginePage::loadFinished);
    b->navigate(url);
    return finished.wait(timeoutMs) && finished.last().at(0).toBool();
}

// Clicks into the page at `at` until the page has seen a press: the page
// counts its presses in window.presses. A click before the page's handlers
// are in place is lost, and a freshly swapped renderer may not take input yet.
// A click on a link may take the page to another document before the count
// is read, and that document has none: the page moving on counts as seen.
inline bool clickPage(browser::BrowserWidget* b, QPoint at) {
    QWebEnginePage* page = b->view()->page();
    // The view's input surface appears once the page has rendered.
    if (!QTest::qWaitFor([b] { return b->view()->focusProxy() != nullptr; }, 10000)) {
        return false;
    }
    const QSignalSpy movedOn(page, &QWebEnginePage::urlChanged);
    const auto seen = [page, &movedOn] {
        return !movedOn.isEmpty() || evalJs(page, QStringLiteral("window.presses")).toInt() > 0;
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
        QTest::mouseClick(b->view()->focusProxy(), Qt::LeftButton, {}, at);
        if (QTest::qWaitFor(seen, 1000)) {
            return true;
        }
    }
    return false;
}

// Right clicks at `at` (global) until the page's context menu is open; null
// when it never opened. Through the X server, as a user's mouse: the engine
// opens its menu for the press it gets from the window system.
inline QMenu* openPageMenu(QPoint at) {
    QMenu* menu = nullptr;
    for (int attempt = 0; attempt < 10 && menu == nullptr; ++attempt) {
        runProcess(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("3")});
        (void)QTest::qWaitFor(
            [&menu] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr && menu->isVisible();
            },
            2000);
    }
    return menu;
}

} // namespace melvaro::test
