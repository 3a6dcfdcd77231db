#pragma once

#include "runtime/FormTable.h"
#include "shared/Settings.h"

namespace melvaro::shell {

inline const QString kMainWindow = QStringLiteral("MainWindow");

// Names of the main window's controls that code outside the form refers to.
namespace mw {
inline const QString Frame = QStringLiteral("皮肤窗口");
inline const QString VersionLabel = QStringLiteral("版本标签");
inline const QString SearchBox = QStringLiteral("搜索框");
inline const QString SearchButton = QStringLiteral("搜索按钮");
inline const QString HomePage = QStringLiteral("首页框");
inline const QString MusicPage = QStringLiteral("音乐网页版");
inline const QString LyricsPage = QStringLiteral("百度歌词搜索");
inline const QString EditorPage = QStringLiteral("编辑器");
inline const QString SettingsPage = QStringLiteral("设置框");
inline const QString HelpPage = QStringLiteral("技术支持页面");
inline const QString Tray = QStringLiteral("托盘图标");
inline const QString TrayMenu = QStringLiteral("托盘菜单");
inline const QString ImportDialog = QStringLiteral("通用对话框2");
inline const QString ReditDialog = QStringLiteral("通用对话框1");

inline const QString HomeButton = QStringLiteral("首页按钮");
inline const QString MusicButton = QStringLiteral("音乐按钮");
inline const QString EditorButton = QStringLiteral("编辑器按钮");
inline const QString SettingsButton = QStringLiteral("设置按钮");
inline const QString HelpButton = QStringLiteral("技术按钮");
inline const QString ConsoleButton = QStringLiteral("控制台按钮");
inline const QString BackToPlayerButton = QStringLiteral("回到播放窗口");
inline const QString BackToLyricsButton = QStringLiteral("回到歌词搜索");
// The caption of this button is a different text, 导出为TXT文本, so rewording what the user sees leaves
// this key alone.
inline const QString ExportButton = QStringLiteral("编辑器导出为TXT文本");
inline const QString ImportButton = QStringLiteral("编辑器导入TXT文本");
inline const QString UpdateButton = QStringLiteral("盒子更新");

// The tray menu's items, named by their captions.
inline const QString TrayVersionItem = QStringLiteral("Melvaro Music ") + ProgramVersion();
// Rewording an item here changes the visible text and the key together.
inline const QString TrayWebSiteItem = QStringLiteral("访问Melvaro音乐官网");
inline const QString TrayRestoreItem = QStringLiteral("回到Melvaro音乐");
inline const QString TrayAboutItem = QStringLiteral("关于Melvaro音乐");
inline const QString TrayUpdateItem = QStringLiteral("Melvaro音乐更新");
inline const QString TrayExitItem = QStringLiteral("退出Melvaro音乐");

// The Home page's music services, each loading its player page.
inline const QString KugouButton = QStringLiteral("启用酷狗音乐网页版");
inline const QString QQMusicButton = QStringLiteral("QQ音乐网页版");
inline const QString QQMusic2Button = QStringLiteral("QQ音乐网页版2");
inline const QString TtDongtingButton = QStringLiteral("天天动听");
inline const QString BaiduFmButton = QStringLiteral("百度随心听");
inline const QString DuomiButton = QStringLiteral("多米音乐");
inline const QString KuwoButton = QStringLiteral("酷我音乐");
inline const QString YinyuetaiButton = QStringLiteral("音悦台MV");
inline const QString DoubanFmButton = QStringLiteral("豆瓣FM");
inline const QString YitingButton = QStringLiteral("一听音乐");

// The Settings page.
inline const QString SkinButton1 = QStringLiteral("皮肤1");
inline const QString SkinButton2 = QStringLiteral("皮肤2");
inline const QString SkinButton3 = QStringLiteral("皮肤3");
inline const QString SkinButton4 = QStringLiteral("皮肤4");
inline const QString SkinButton5 = QStringLiteral("皮肤5");
inline const QString SkinButton6 = QStringLiteral("皮肤6");
inline const QString CustomSkinButton = QStringLiteral("自定义皮肤");
inline const QString TopMostCheck = QStringLiteral("总在最前选择框");
inline const QString TitleBox = QStringLiteral("标题修改框");
inline const QString TitleButton = QStringLiteral("改变标题按钮");
inline const QString BlackRadio = QStringLiteral("黑色");
inline const QString RedRadio = QStringLiteral("红色");
inline const QString BlueRadio = QStringLiteral("蓝色");
inline const QString GreenRadio = QStringLiteral("绿色");
inline const QString YellowRadio = QStringLiteral("黄色");
inline const QString WhiteRadio = QStringLiteral("白色");
inline const QString PurpleRadio = QStringLiteral("紫色");
inline const QString GreyRadio = QStringLiteral("灰色");
inline const QString VolumeUpButton = QStringLiteral("增大音量按钮");
inline const QString VolumeDownButton = QStringLiteral("减小音量按钮");
inline const QString MuteButton = QStringLiteral("静音按钮");
inline const QString OpaqueRadio = QStringLiteral("不透明");
inline const QString Transparent25Radio = QStringLiteral("百分之25透明");
inline const QString Transparent50Radio = QStringLiteral("百分之50透明");
inline const QString Transparent75Radio = QStringLiteral("百分之75透明");
inline const QString WebSiteButton = QStringLiteral("访问官方网站");
inline const QString GroupButton = QStringLiteral("加入官方Q群");
inline const QString ForumButton = QStringLiteral("产品论坛");
inline const QString PremiumButton = QStringLiteral("升级高级版");
inline const QString ProductsButton = QStringLiteral("产品中心");
inline const QString WebVersionButton = QStringLiteral("网页版");
inline const QString AgreementButton = QStringLiteral("使用协议");

inline const QString LocalPlayerButton = QStringLiteral("本地音乐播放");
inline const QString SnapShotButton = QStringLiteral("程序截图1");
inline const QString SnapShot2Button = QStringLiteral("程序截图2");
inline const QString CaptureModuleButton = QStringLiteral("模块截图");
inline const QString CaptureHelpButton = QStringLiteral("截图工具帮助");
inline const QString KeyboardButton = QStringLiteral("屏幕键盘");
} // namespace mw

// The version is part of the literal here, while kVersion follows ProgramVersion(), so the two are
// changed in different places.
inline const QString kWindowCaption = QStringLiteral("Melvaro音乐 V3.2");
inline const QString kVersion = ProgramVersion();

// The help page shown in the Help page browser.
QString HelpPageAddress(const Settings& settings);

// The form table of the main window.
FormDef MakeMainForm(const Settings& settings);

} // namespace melvaro::shell
