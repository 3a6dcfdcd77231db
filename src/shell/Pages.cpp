#include "shell/Pages.h"

#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"

#include <array>

namespace melvaro::shell {

namespace {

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

EventBinding pageButton(const char* control, Page page) {
    return {kMainWindow, QString::fromUtf8(control), event::Click,
            [page](Runtime& rt, const EventArgs&) -> EventResult {
                ShowPage(rt, page);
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
        pageButton("首页按钮", Page::Home),       pageButton("音乐按钮", Page::Music),
        pageButton("编辑器按钮", Page::Editor),   pageButton("设置按钮", Page::Settings),
        pageButton("技术按钮", Page::Help),       pageButton("回到播放窗口", Page::Music),
        pageButton("回到歌词搜索", Page::Lyrics),
    };
}

} // namespace melvaro::shell
