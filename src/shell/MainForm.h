/*
 * Holds the names and captions of the main window as shared constants, beside the functions that
 * build its form table and help address. The names are the keys by which bindings and property
 * writes reach a control, so the table and the handlers have to use the same constant. Being
 * inline, each constant is one object throughout the program, which lets Pages.cpp keep references
 * to them.
 */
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
