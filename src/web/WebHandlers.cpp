#include "WebHandlers.h"

#include "BrowserEngine.h"
#include "BrowserWidget.h"
#include "MainForm.h"
#include "Pages.h"
#include "PropertyIndex.h"
#include "Resources.h"
#include "WebAddresses.h"

namespace melvaro::web {

namespace {

constexpr int kEnter = 13;

void search(Runtime& rt, const Settings& settings) {
    const QString content =
        rt.GetProperty(kMainWindow, mw::SearchBox, prop::Edit::Content).toString();
    rt.SetProperty(kMainWindow, mw::LyricsPage, prop::Browser::Address,
                   LyricsSearchAddress(settings, content));
    ShowPage(rt, Page::Lyrics);
}

} // namespace

void RegisterHandlers(Runtime& runtime, const Settings& settings) {
    for (const CatalogueEntry& entry : Catalogue(settings)) {
        runtime.RegisterHandler({kMainWindow, entry.button, event::Click,
                                 [address = entry.address](Runtime& rt, const EventArgs&) {
                                     rt.SetProperty(kMainWindow, mw::MusicPage,
                                                    prop::Browser::Address, address);
                                     ShowPage(rt, Page::Music);
                                     return EventResult{};
                                 }});
    }

    runtime.RegisterHandler(
        {kMainWindow, mw::SearchButton, event::Click, [settings](Runtime& rt, const EventArgs&) {
             search(rt, settings);
             return EventResult{};
         }});
    runtime.RegisterHandler({kMainWindow, mw::SearchBox, event::Key,
                             [settings](Runtime& rt, const EventArgs& args) -> EventResult {
                                 if (args.key != kEnter) {
                                     return std::nullopt; // typed as usual
                                 }
                                 // One stroke, one search: the release and the
                                 // repeats of a held key are swallowed.
                                 if (args.down == 1 && !args.autoRepeat) {
                                     search(rt, settings);
                                 }
                                 return false;
                             }});

    for (const LinkEntry& link : Links(settings)) {
        runtime.RegisterHandler({kMainWindow, link.control, event::Click,
                                 [address = link.address](Runtime& rt, const EventArgs&) {
                                     rt.OpenUrl(address);
                                     return EventResult{};
                                 }});
    }

    runtime.RegisterHandler({kMainWindow, QStringLiteral("关于Melvaro音乐"), event::Click,
                             [text = AboutText(settings, kVersion)](Runtime& rt, const EventArgs&) {
                                 rt.ShowSkinnedMessageBox(text, box::Ok, AboutTitle(),
                                                          res::FirstIcon());
                                 return EventResult{};
                             }});

    // The help page falls back to our offline copy when the maker's site
    // cannot be reached.
    QObject::connect(&runtime, &Runtime::windowLoaded, &runtime,
                     [&runtime, help = QUrl(HelpPageAddress(settings))](const QString& window) {
                         if (window != kMainWindow) {
                             return;
                         }
                         if (auto* browser = qobject_cast<BrowserWidget*>(
                                 runtime.Control(kMainWindow, mw::HelpPage))) {
                             browser->setOfflineFallback(help, BrowserEngine::offlineHelpUrl());
                         }
                     });
}

} // namespace melvaro::web
