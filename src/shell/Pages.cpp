#include "shell/Pages.h"

#include "browser/BrowserWidget.h"
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"

#include <array>

namespace melvaro::shell {

namespace {

// The name is held by reference, which works because the mw constants last as long as the program.
// The property index has to suit the control's kind in MainForm.cpp, for example prop::Edit for
// the editor page.
struct PageControl {
    Page page;
    const QString& control;
    int visibleProperty;
};

const std::array<PageControl, 6>& pageControls() {
    static const std::array<PageControl, 6> table{{
        {Page::Music, mw::MusicPage, prop::Browser::Visible},
        {Page::Lyrics, mw::LyricsPage, prop::Browser::Visible},
        {Page::Editor, mw::EditorPage, prop::Edit::Visible},
        {Page::Settings, mw::SettingsPage, prop::Group::Visible},
        {Page::Home, mw::HomePage, prop::Group::Visible},
        {Page::Help, mw::HelpPage, prop::Browser::Visible},
    }};
    return table;
}

// The page is captured by value because the binding is used long after this call has returned.
EventBinding pageButton(const QString& control, Page page) {
    return {kMainWindow, control, event::Click,
            [page](Runtime& rt, const EventArgs&) -> EventResult {
                ShowPage(rt, page);
                return std::nullopt;
            }};
}

// The maker's site may answer now where it did not at start: shown again,
// the help page tries it instead of keeping the offline copy.
EventBinding helpButton() {
    return {kMainWindow, mw::HelpButton, event::Click,
            [](Runtime& rt, const EventArgs&) -> EventResult {
                ShowPage(rt, Page::Help);
                if (auto* help = qobject_cast<browser::BrowserWidget*>(
                        rt.Control(kMainWindow, mw::HelpPage))) {
                    help->retryOnline();
                }
                return std::nullopt;
            }};
}

} // namespace

void ShowPage(Runtime& runtime, Page page) {
    for (const PageControl& pc : pageControls()) {
        runtime.SetProperty(kMainWindow, pc.control, pc.visibleProperty, pc.page == page);
    }
}

std::vector<EventBinding> PageBindings() {
    return {
        pageButton(mw::HomeButton, Page::Home),
        pageButton(mw::MusicButton, Page::Music),
        pageButton(mw::EditorButton, Page::Editor),
        pageButton(mw::SettingsButton, Page::Settings),
        helpButton(),
        pageButton(mw::BackToPlayerButton, Page::Music),
        pageButton(mw::BackToLyricsButton, Page::Lyrics),
    };
}

} // namespace melvaro::shell
