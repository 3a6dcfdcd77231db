#include "web/WebHandlers.h"

#include "browser/BrowserEngine.h"
#include "browser/ContentFilter.h"
#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"
#include "shell/Pages.h"
#include "web/WebAddresses.h"

#include <vector>

namespace melvaro::web {

namespace {

constexpr int kEnter = 13;

namespace mw = shell::mw;

// A button and the address it opens.
struct ButtonAddress {
    const QString& button;
    QString address;
};

// The Home page's music service buttons and the player pages they load.
std::vector<ButtonAddress> catalogue(const Settings& s) {
    return {
        {mw::KugouButton, HttpAddress(s.kugouHost, "/hao123.html")},
        {mw::QQMusicButton, HttpAddress(s.qqMusicHost, "/musicbox/player/music_player_webqq.html")},
        {mw::QQMusic2Button, HttpAddress(s.qqPlayerHost, "/player/")},
        {mw::TtDongtingButton, HttpAddress(s.ttDongtingHost)},
        {mw::BaiduFmButton, HttpAddress(s.baiduFmHost)},
        {mw::DuomiButton, HttpAddress(s.duomiHost, "/webradio/duba/")},
        {mw::KuwoButton, HttpAddress(s.kuwoHost, "/webmusic/webmusic2011/hao123/index.jsp?f=jsth")},
        {mw::YinyuetaiButton, HttpAddress(s.yinyuetaiHost, "/baidu/hao123")},
        {mw::DoubanFmButton, HttpAddress(s.doubanFmHost, "/partner/playerhao123")},
        {mw::YitingButton, HttpAddress(s.yitingHost, "/api/hao123/")},
    };
}

// The link buttons (and the tray menu item) and the addresses they open in
// the desktop's browser.
std::vector<ButtonAddress> links(const Settings& s) {
    return {
        {mw::WebSiteButton, HttpAddress(s.makerHost)},
        {mw::GroupButton, HttpAddress(s.groupJoinHost, "/wpa/qunwpa?idkey=") + s.groupKey},
        {mw::ForumButton, HttpAddress(s.makerHost, "/forum.php?mod=forumdisplay&fid=2")},
        {mw::PremiumButton, HttpAddress(s.makerHost, "/service.php")},
        {mw::ProductsButton, HttpAddress(s.makerHost, "/chanpin.php")},
        {mw::WebVersionButton, HttpAddress(s.makerHost, "/melvaro.php")},
        {mw::AgreementButton, HttpAddress(s.makerHost, "/agreement.php")},
        {mw::TrayWebSiteItem, HttpAddress(s.makerHost, "/")},
    };
}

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
        for (const ButtonAddress& entry : catalogue(settings)) {
            hosts << QUrl(entry.address).host();
        }
        hosts << QUrl(LyricsSearchAddress(settings, QString())).host()
              << QUrl(HttpAddress(settings.makerHost)).host();
        engine->contentFilter()->setTrustedHosts(hosts);
    }
    for (const ButtonAddress& entry : catalogue(settings)) {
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

    for (const ButtonAddress& link : links(settings)) {
        runtime.RegisterHandler({shell::kMainWindow, link.button, event::Click,
                                 [address = link.address](Runtime& rt, const EventArgs&) {
                                     rt.OpenUrl(address);
                                     return EventResult{};
                                 }});
    }

    runtime.RegisterHandler(
        {shell::kMainWindow, shell::mw::TrayAboutItem, event::Click,
         [text = AboutText(settings, shell::kVersion)](Runtime& rt, const EventArgs&) {
             rt.ShowSkinnedMessageBox(text, box::Ok, AboutTitle(), res::FirstIcon());
             return EventResult{};
         }});
}

} // namespace melvaro::web
