#pragma once

#include "app/Application.h"
#include "browser/BrowserWidget.h"
#include "runtime/Runtime.h"
#include "shell/MainForm.h"
#include "support/FatalErrors.h"
#include "support/OfflineSettings.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace melvaro::test {

// The whole program, started, offline unless told otherwise, with its browser
// profile in a temporary directory (or in browserStorage, for a test that
// starts the program again on the same profile). A fatal runtime error fails
// the running test with its message.
struct AppFixture {
    explicit AppFixture(Settings settings = offlineSettings(), const QString& browserStorage = {})
        : app(std::make_unique<app::Application>(
              std::move(settings), browserStorage.isEmpty() ? storage.path() : browserStorage)) {
        failOnFatalErrors(app->runtime());
        app->Start();
    }
    Runtime& rt() { return app->runtime(); }
    QWidget* window() { return rt().Window(shell::kMainWindow); }
    template <typename T = QWidget> T* find(const QString& name) {
        return window()->findChild<T*>(name);
    }

    // The window on screen and the named browser pages made (they are made
    // after the window's first frame). A busy machine takes seconds for
    // either; a test that goes on before would find a page without its view.
    bool waitUntilReady(const QStringList& pages = {}, int timeoutMs = 30000) {
        return QTest::qWaitForWindowExposed(window(), timeoutMs) &&
               QTest::qWaitFor(
                   [&] {
                       for (const QString& name : pages) {
                           auto* b = find<browser::BrowserWidget>(name);
                           if (b == nullptr || b->view() == nullptr) {
                               return false;
                           }
                       }
                       return true;
                   },
                   timeoutMs);
    }

    QTemporaryDir storage;
    std::unique_ptr<app::Application> app;
};

} // namespace melvaro::test
