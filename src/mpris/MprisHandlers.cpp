/*
 * Waits for the main window to load, then puts the bridge and the MPRIS service on its Music page.
 * The service is a child of the bridge and the bridge a child of the page's widget, so deleting
 * the widget deletes both.
 */
#include "mpris/MprisHandlers.h"

#include "browser/BrowserWidget.h"
#include "desktop/BringForward.h"
#include "mpris/MprisService.h"
#include "mpris/MusicPageBridge.h"
#include "shell/MainForm.h"

namespace melvaro::mpris {

namespace {

void makePlayer(Runtime& runtime) {
    auto* music = qobject_cast<browser::BrowserWidget*>(
        runtime.Control(shell::kMainWindow, shell::mw::MusicPage));
    if (music == nullptr) {
        return;
    }
    auto* bridge = new MusicPageBridge(music, music);
    // Both callbacks hold the runtime by reference, so it must outlive the service.
    MprisService::WindowActions actions{
        [&runtime] { desktop::BringMainWindowForward(runtime); },
        // The way the tray menu's exit item ends the program.
        [&runtime] { runtime.UnloadWindow(shell::kMainWindow); },
    };
    auto* service = new MprisService(*bridge, std::move(actions), bridge);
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
