#include "shell/MainForm.h"

#include "browser/BrowserEngine.h"
#include "resources/Resources.h"

namespace melvaro::shell {

namespace {

using K = ControlKind;

// Builds the part that the controls have in common; callers set titleIcon and extra on the result
// where a control needs them. The picture is passed on as an address, so it has to point at an
// object that outlives the table, not at a local.
ControlDef row(const QString& name, K kind, const QString& container, QPoint place, QSize size,
               const QString& caption, unsigned initial = 0, const ByteSet* picture = nullptr) {
    return ControlDef{name, kind, container, place, size, caption, initial, picture, {}};
}

void addTopStrip(std::vector<ControlDef>& c) {
    ControlDef frame = row(mw::Frame, K::Frame, {}, {0, 0}, {810, 616}, kWindowCaption, 0,
                           &res::FrameBackground());
    frame.titleIcon = &res::FrameTitleIcon();
    c.push_back(frame);
    c.push_back(
        row(mw::HomeButton, K::NavButton, {}, {10, 30}, {80, 35}, "首页", 0, &res::NavHomeIcon()));
    c.push_back(row(mw::MusicButton, K::NavButton, {}, {90, 30}, {80, 35}, "音乐窗", 0,
                    &res::NavMusicIcon()));
    c.push_back(row(mw::EditorButton, K::NavButton, {}, {170, 30}, {80, 35}, "编辑器", 0,
                    &res::NavEditorIcon()));
    c.push_back(row(mw::SettingsButton, K::NavButton, {}, {250, 30}, {80, 35}, "设置", 0,
                    &res::NavSettingsIcon()));
    c.push_back(
        row(mw::HelpButton, K::NavButton, {}, {330, 30}, {80, 35}, "帮助", 0, &res::NavHelpIcon()));
    c.push_back(row(mw::ConsoleButton, K::NavButton, {}, {410, 30}, {80, 35}, "控制台", 0,
                    &res::NavConsoleIcon()));
    c.push_back(row(mw::VersionLabel, K::Label, {}, {624, 8}, {104, 26}, kVersion));
    ControlDef search =
        row(mw::SearchBox, K::Edit, {}, {552, 37}, {160, 26}, "请输入想要搜索的歌名");
    search.accessibleName = QStringLiteral("请输入想要搜索的歌名"); // its prompt, whatever is typed
    c.push_back(search);
    c.push_back(row(mw::SearchButton, K::Button, {}, {720, 37}, {64, 26}, "歌词搜索"));
}

void addPages(std::vector<ControlDef>& c, const Settings& settings) {
    // The only page without init::Hidden, so it is the one seen at the start. These flags hold
    // until ShowPage in Pages.cpp first writes the visibility of the pages.
    c.push_back(row(mw::HomePage, K::Group, {}, {10, 64}, {784, 535}, "Melvaro音乐功能首页", 0,
                    &res::HomeGroupIcon()));
    c.push_back(row(mw::MusicPage, K::Browser, {}, {10, 65}, {784, 535}, {}, init::Hidden));
    c.push_back(row(mw::LyricsPage, K::Browser, {}, {10, 64}, {784, 535}, {}, init::Hidden));
    // The initial value is a set of bits, so starting hidden and taking several lines are joined
    // with a bitwise or.
    c.push_back(
        row(mw::EditorPage, K::Edit, {}, {10, 64}, {784, 535}, {}, init::Hidden | init::MultiLine));
    c.push_back(row(mw::SettingsPage, K::Group, {}, {10, 64}, {784, 535}, "设置页面", init::Hidden,
                    &res::SettingsGroupIcon()));
    // The help page falls back to our offline copy when the maker's site
    // cannot be reached.
    ControlDef help = row(mw::HelpPage, K::Browser, {}, {10, 64}, {784, 535},
                          HelpPageAddress(settings), init::Hidden);
    // What extra means depends on the kind of control: an address to fall back on here, the name
    // of a menu for the tray icon, and a file filter for the dialogs.
    help.extra = browser::BrowserEngine::offlineHelpUrl().toString();
    c.push_back(help);
}

void addHomePage(std::vector<ControlDef>& c) {
    const QString home = mw::HomePage;
    const QSize b{100, 26};
    c.push_back(row("工具分类标签", K::Label, home, {30, 39}, {112, 26}, "默认工具"));
    c.push_back(row(mw::SnapShotButton, K::Button, home, {75, 79}, {104, 26}, "程序截图1"));
    c.push_back(row(mw::SnapShot2Button, K::Button, home, {190, 80}, {104, 26}, "程序截图2"));
    c.push_back(row(mw::CaptureModuleButton, K::Button, home, {305, 79}, {104, 26}, "模块截图"));
    c.push_back(
        row(mw::CaptureHelpButton, K::Button, home, {420, 79}, {112, 26}, "截图工具种类说明"));
    c.push_back(row("音乐引擎选择", K::Label, home, {32, 119}, {112, 26}, "音乐引擎"));
    c.push_back(row(mw::KugouButton, K::Button, home, {70, 160}, b, "酷狗音乐网页版"));
    c.push_back(row(mw::QQMusicButton, K::Button, home, {180, 160}, b, "QQ音乐网页版1"));
    c.push_back(row(mw::QQMusic2Button, K::Button, home, {290, 160}, b, "QQ音乐网页版2"));
    c.push_back(row(mw::TtDongtingButton, K::Button, home, {400, 160}, b, "天天动听"));
    c.push_back(row(mw::BaiduFmButton, K::Button, home, {510, 160}, b, "百度随心听"));
    c.push_back(row(mw::LocalPlayerButton, K::Button, home, {618, 160}, b, "本地音乐播放"));
    c.push_back(row(mw::DuomiButton, K::Button, home, {70, 200}, b, "多米音乐"));
    c.push_back(row(mw::KuwoButton, K::Button, home, {180, 200}, b, "酷我音乐"));
    c.push_back(row(mw::YinyuetaiButton, K::Button, home, {290, 200}, b, "音悦台MV"));
    c.push_back(row(mw::DoubanFmButton, K::Button, home, {400, 200}, b, "豆瓣FM"));
    c.push_back(row(mw::YitingButton, K::Button, home, {510, 200}, b, "一听音乐"));
    c.push_back(row("系统工具", K::Label, home, {32, 250}, {112, 26}, "系统工具"));
    c.push_back(row(mw::KeyboardButton, K::Button, home, {70, 290}, b, "屏幕键盘"));
}

void addSettingsPage(std::vector<ControlDef>& c, const Settings& settings) {
    const QString page = mw::SettingsPage;
    const QString bug =
        QStringLiteral("亲爱的朋友你们好，感谢您使用Melvaro音乐。若在使用过程中发现BUG，"
                       "请发送邮件到") +
        settings.bugEmail + QStringLiteral("进行提交，感谢您的使用。");
    c.push_back(row("BUG提交", K::Label, page, {8, 31}, {768, 26}, bug));
    c.push_back(row("皮肤选择", K::Label, page, {15, 70}, {88, 26}, "皮肤选择"));
    c.push_back(row(mw::SkinButton1, K::Button, page, {100, 70}, {80, 26}, "本月皮肤"));
    c.push_back(row(mw::SkinButton3, K::Button, page, {185, 70}, {80, 26}, "孤寂灯塔"));
    c.push_back(row(mw::SkinButton4, K::Button, page, {275, 70}, {80, 26}, "海蓝格调"));
    c.push_back(row(mw::SkinButton5, K::Button, page, {365, 70}, {80, 26}, "我的世界"));
    c.push_back(row(mw::SkinButton6, K::Button, page, {450, 70}, {80, 26}, "金色麦田"));
    c.push_back(row(mw::SkinButton2, K::Button, page, {540, 70}, {80, 26}, "山顶风光"));
    c.push_back(row(mw::CustomSkinButton, K::Button, page, {630, 70}, {98, 26}, "自定义图片背景"));
    c.push_back(row("窗口设置", K::Label, page, {15, 110}, {88, 26}, "窗口设置"));
    c.push_back(row(mw::TopMostCheck, K::Check, page, {110, 111}, {96, 26}, "总在最前"));
    ControlDef titleBox = row(mw::TitleBox, K::Edit, page, {215, 111}, {128, 26}, "定义你的版本");
    titleBox.accessibleName = QStringLiteral("窗口标题");
    c.push_back(titleBox);
    c.push_back(row(mw::TitleButton, K::Button, page, {350, 111}, {70, 26}, "改变标题"));
    c.push_back(row("编辑器设置", K::Label, page, {15, 155}, {88, 26}, "编辑器设置"));
    const QSize r{50, 26};
    c.push_back(row(mw::BlackRadio, K::Radio, page, {105, 155}, r, "黑色", init::Checked));
    c.push_back(row(mw::RedRadio, K::Radio, page, {161, 155}, r, "红色"));
    c.push_back(row(mw::BlueRadio, K::Radio, page, {218, 155}, r, "蓝色"));
    c.push_back(row(mw::GreenRadio, K::Radio, page, {278, 155}, r, "绿色"));
    c.push_back(row(mw::YellowRadio, K::Radio, page, {338, 155}, r, "黄色"));
    c.push_back(row(mw::WhiteRadio, K::Radio, page, {398, 155}, r, "白色"));
    c.push_back(row(mw::PurpleRadio, K::Radio, page, {458, 155}, r, "紫色"));
    c.push_back(row(mw::GreyRadio, K::Radio, page, {513, 155}, r, "灰色"));
    c.push_back(row("音量设置标签", K::Label, page, {15, 196}, {88, 26}, "音量设置"));
    c.push_back(row(mw::VolumeUpButton, K::Button, page, {105, 195}, {80, 26}, "增大音量"));
    c.push_back(row(mw::VolumeDownButton, K::Button, page, {195, 195}, {80, 26}, "减小音量"));
    c.push_back(row(mw::MuteButton, K::Button, page, {280, 195}, {80, 26}, "静音/恢复"));
    ControlDef alphaGroup = row("透明度分组框", K::Group, page, {14, 236}, {400, 43}, {});
    alphaGroup.accessibleName = QStringLiteral("透明度设置");
    c.push_back(alphaGroup);
    const QString alpha = QStringLiteral("透明度分组框");
    c.push_back(row("透明度设置", K::Label, alpha, {0, 9}, {88, 26}, "透明度设置"));
    c.push_back(row(mw::OpaqueRadio, K::Radio, alpha, {92, 8}, {60, 26}, "不透明", init::Checked));
    c.push_back(row(mw::Transparent25Radio, K::Radio, alpha, {164, 8}, {73, 26}, "25%透明"));
    c.push_back(row(mw::Transparent50Radio, K::Radio, alpha, {247, 8}, {70, 26}, "50%透明"));
    c.push_back(row(mw::Transparent75Radio, K::Radio, alpha, {323, 8}, {70, 26}, "75%透明"));
    c.push_back(
        row("编辑器内容导出导出", K::Label, page, {421, 245}, {126, 26}, "编辑器内容导出/入"));
    c.push_back(row(mw::ExportButton, K::Button, page, {551, 245}, {96, 26}, "导出为TXT文本"));
    c.push_back(row(mw::ImportButton, K::Button, page, {651, 245}, {96, 26}, "导入TXT文本"));
    c.push_back(row(mw::BackToPlayerButton, K::Button, page, {20, 325}, {90, 26}, "回到播放窗口"));
    c.push_back(row(mw::BackToLyricsButton, K::Button, page, {118, 325}, {90, 26}, "回到歌词搜索"));
    const QSize l{90, 26};
    c.push_back(row(mw::WebSiteButton, K::Button, page, {15, 495}, l, "访问官方网站"));
    c.push_back(row(mw::GroupButton, K::Button, page, {105, 495}, l, "加入盒子Q群"));
    c.push_back(row(mw::ForumButton, K::Button, page, {195, 495}, l, "产品论坛"));
    c.push_back(row(mw::PremiumButton, K::Button, page, {285, 495}, l, "升级高级版"));
    c.push_back(row(mw::ProductsButton, K::Button, page, {375, 495}, l, "产品中心"));
    c.push_back(row(mw::WebVersionButton, K::Button, page, {465, 495}, l, "网页版"));
    c.push_back(row(mw::AgreementButton, K::Button, page, {555, 495}, l, "使用协议"));
    c.push_back(row(mw::UpdateButton, K::Button, page, {680, 495}, l, "盒子更新"));
}

void addNonVisual(std::vector<ControlDef>& c) {
    ControlDef tray = row(mw::Tray, K::Tray, {}, {}, {32, 32},
                          QStringLiteral("Melvaro音乐") + kVersion, 0, &res::TrayIcon());
    // The icon finds its menu by this name, so it must match the MenuDef that MakeMainForm adds.
    tray.extra = mw::TrayMenu;
    c.push_back(tray);
    ControlDef importDialog = row(mw::ImportDialog, K::Dialog, {}, {}, {}, {});
    // The filter is a list of pairs divided by bars: the text the user sees, then the pattern that
    // selects the files.
    importDialog.extra = QStringLiteral("文本文档（*.txt）|*.txt|");
    c.push_back(importDialog);
    ControlDef reditDialog = row(mw::ReditDialog, K::Dialog, {}, {}, {}, {});
    reditDialog.extra = QStringLiteral("盒子编辑器文本（*.redit）|*.redit|");
    c.push_back(reditDialog);
}

} // namespace

QString HelpPageAddress(const Settings& settings) {
    // makerHost has to be a bare host name, since the scheme before it and the slash after it are
    // supplied here.
    return QStringLiteral("http://") + settings.makerHost + QStringLiteral("/boxhelp.html");
}

FormDef MakeMainForm(const Settings& settings) {
    FormDef form;
    form.name = kMainWindow;
    form.size = {810, 616};
    form.caption = kWindowCaption;
    // Pages go in before the controls placed on them, so a container stands earlier in the vector
    // than the controls that name it.
    addTopStrip(form.controls);
    addPages(form.controls, settings);
    addHomePage(form.controls);
    addSettingsPage(form.controls, settings);
    addNonVisual(form.controls);
    // The items carry their captions as names, and "-" is the caption that StatusMenu.cpp turns
    // into a separator.
    form.menus.push_back(MenuDef{mw::TrayMenu,
                                 {{mw::TrayVersionItem, true},
                                  {mw::TrayWebSiteItem},
                                  {mw::TrayRestoreItem, true},
                                  {QStringLiteral("-")},
                                  {mw::TrayAboutItem},
                                  {mw::TrayUpdateItem},
                                  {mw::TrayExitItem}}});
    return form;
}

} // namespace melvaro::shell
