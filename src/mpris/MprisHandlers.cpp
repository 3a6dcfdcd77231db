#include "mpris/MprisHandlers.h"

#include "browser/BrowserWidget.h"
#include "desktop/BringForward.h"
#include "mpris/MprisService.h"
#include "mpris/MusicPageBridge.h"
#include "shell/MainForm.h"

namespace melvaro::mpris {

namespace {

void makePlayer(Runtime& runtime) {
    // The pages that play the web's music; the offline help page plays none.
    std::vector<MusicPageBridge*> pages;
    for (const QString& name : {shell::mw::MusicPage, shell::mw::LyricsPage}) {
        if (auto* browser =
                qobject_cast<browser::BrowserWidget*>(runtime.Control(shell::kMainWindow, name))) {
            pages.push_back(new MusicPageBridge(browser, browser));
        }
    }
    if (pages.empty()) {
        return;
    }
    MprisService::WindowActions actions{
        [&runtime] { desktop::BringMainWindowForward(runtime); },
        // The way the tray menu's exit item ends the program.
        [&runtime] { runtime.UnloadWindow(shell::kMainWindow); },
    };
    auto* service = new MprisService(pages, std::move(actions));
    // The player goes with the first of its pages to go.
    for (MusicPageBridge* page : pages) {
        QObject::connect(page, &QObject::destroyed, service, [service] { delete service; });
    }
    service->registerOnBus();
}

} // namespace

void RegisterHandlers(Runtime& runtime) {
    QObject::connect(&runtime, &Runtime::windowLoaded, &runtime, [&runtime](const QString& window) {
        if (window == shell::kMainWindow) {
            makePlayer(runtime);
        }
    });
}

} // namespace melvaro::mpris
