#pragma once

#include "Application.h"
#include "MainForm.h"
#include "OfflineSettings.h"
#include "Runtime.h"

#include <QTemporaryDir>
#include <memory>

namespace melvaro::test {

// The whole program, started, with its browser profile in a temporary directory.
struct AppFixture {
    explicit AppFixture(Settings settings = offlineSettings())
        : app(std::make_unique<Application>(std::move(settings), storage.path())) {
        app->Start();
    }
    Runtime& rt() { return app->runtime(); }
    QWidget* window() { return rt().Window(kMainWindow); }
    template <typename T = QWidget> T* find(const QString& name) {
        return window()->findChild<T*>(name);
    }

    QTemporaryDir storage;
    std::unique_ptr<Application> app;
};

} // namespace melvaro::test
