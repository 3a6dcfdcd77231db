/*
 * Connects the main window's buttons, search box and tray item to what they do on the web.
 * Registration runs once over the address tables: the hosts of the service, lyrics search and
 * maker pages go to the content filter, then each control gets a click or key handler. Service
 * buttons and the search set a browser control's address and show its page, while links leave
 * through OpenUrl.
 */
#include "web/WebHandlers.h"

#include "browser/BrowserEngine.h"
#include "browser/ContentFilter.h"
#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"
#include "shell/Pages.h"
#include "web/WebAddresses.h"

namespace melvaro::web {

namespace {

constexpr int kEnter = 13;

// Shared by the search button and the Enter key. The box is read at the moment of the call, so
// both search for the text as it stands then.
void search(Runtime& rt, const Settings& settings) {
    const QString content =
        rt.GetProperty(shell::kMainWindow, shell::mw::SearchBox, prop::Edit::Content).toString();
    rt.SetProperty(shell::kMainWindow, shell::mw::LyricsPage, prop::Browser::Address,
                   LyricsSearchAddress(settings, content));
    shell::ShowPage(rt, shell::Page::Lyrics);
}

} // namespace

void RegisterHandlers(Runtime& runtime, const Settings& settings) {
    // The pages the user opens with our buttons are never refused by the
    // content filter; what they load is filtered like any page's.
    if (browser::BrowserEngine* engine = runtime.browserEngine()) {
        QStringList hosts;
        for (const CatalogueEntry& entry : Catalogue(settings)) {
            hosts << QUrl(entry.address).host();
        }
        // Only hosts are kept, so the search address needs no real text. The maker's host gets a
        // scheme first because QUrl reads a bare name as a path, and host() would come back empty.
        hosts << QUrl(LyricsSearchAddress(settings, QString())).host()
              << QUrl(QStringLiteral("http://") + settings.makerHost).host();
        engine->contentFilter()->setTrustedHosts(hosts);
    }
    for (const CatalogueEntry& entry : Catalogue(settings)) {
        // The address is captured by value: entry refers into a temporary vector that is gone once
        // the loop ends, long before a click.
        runtime.RegisterHandler({shell::kMainWindow, entry.button, event::Click,
                                 [address = entry.address](Runtime& rt, const EventArgs&) {
                                     rt.SetProperty(shell::kMainWindow, shell::mw::MusicPage,
                                                    prop::Browser::Address, address);
                                     shell::ShowPage(rt, shell::Page::Music);
                                     return EventResult{};
                                 }});
    }

    runtime.RegisterHandler({shell::kMainWindow, shell::mw::SearchButton, event::Click,
                             [settings](Runtime& rt, const EventArgs&) {
                                 search(rt, settings);
                                 return EventResult{};
                             }});
    // The return type is spelled out because the lambda returns both std::nullopt and false, which
    // deduction would reject. Holding Enter gives one search on the first press, while repeats and
    // the release reach only the final return.
    runtime.RegisterHandler({shell::kMainWindow, shell::mw::SearchBox, event::Key,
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
        runtime.RegisterHandler({shell::kMainWindow, link.control, event::Click,
                                 [address = link.address](Runtime& rt, const EventArgs&) {
                                     rt.OpenUrl(address);
                                     return EventResult{};
                                 }});
    }

    // The text is built once here and kept in the handler; the title and icon are fetched at each
    // click.
    runtime.RegisterHandler(
        {shell::kMainWindow, shell::mw::TrayAboutItem, event::Click,
         [text = AboutText(settings, shell::kVersion)](Runtime& rt, const EventArgs&) {
             rt.ShowSkinnedMessageBox(text, box::Ok, AboutTitle(), res::FirstIcon());
             return EventResult{};
         }});
}

} // namespace melvaro::web
