#pragma once

#include "Application.h"
#include "MainForm.h"
#include "Runtime.h"

#include <QTemporaryDir>
#include <memory>

namespace melvaro::test {

// Settings whose hosts all point at a closed local port: nothing leaves the machine.
inline Settings offlineSettings() {
    Settings s = Settings::builtIn();
    const QString nowhere = QStringLiteral("127.0.0.1:9");
    for (QString* host :
         {&s.kugouHost, &s.qqMusicHost, &s.qqPlayerHost, &s.ttDongtingHost, &s.baiduFmHost,
          &s.duomiHost, &s.kuwoHost, &s.yinyuetaiHost, &s.doubanFmHost, &s.yitingHost,
          &s.lyricsHost, &s.makerHost, &s.groupJoinHost, &s.updateHost}) {
        *host = nowhere;
    }
    return s;
}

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
