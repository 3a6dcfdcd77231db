#pragma once

#include "shared/ByteSet.h"

// The pictures built into the executable. Each function returns a ByteSet
// referring in place to a constant block, valid for the whole process.
namespace melvaro::res {

// Window skins: JPEG, except the two plain-colour PNG skins 4 and 6.
const ByteSet& SkinPicture1(); // 本月皮肤, 1600x898
const ByteSet& SkinPicture2(); // 山顶风光, 1024x640
const ByteSet& SkinPicture3(); // 孤寂灯塔, 1024x640
const ByteSet& SkinPicture4(); // plain blue-green, 131x73
const ByteSet& SkinPicture5(); // 我的世界, 777x640
const ByteSet& SkinPicture6(); // plain gold, 131x73

// ICO, one 32x32 image each; the second one has a transparent outline and
// is the window icon.
const ByteSet& FirstIcon();
const ByteSet& SecondIcon();

// Main form: the default background (the same bytes as SkinPicture1) and
// the title-bar icon (PNG 128x128).
const ByteSet& FrameBackground();
const ByteSet& FrameTitleIcon();

// Navigation buttons, ICO: 64x64 for home, music, editor and settings,
// 48x48 for help and console.
const ByteSet& NavHomeIcon();
const ByteSet& NavMusicIcon();
const ByteSet& NavEditorIcon();
const ByteSet& NavSettingsIcon();
const ByteSet& NavHelpIcon();
const ByteSet& NavConsoleIcon();

// Group-box headers, PNG 32x32.
const ByteSet& HomeGroupIcon();
const ByteSet& SettingsGroupIcon();

// System tray, ICO 32x32.
const ByteSet& TrayIcon();

// The control bar's frame (盒子任务栏) background, JPEG 1024x640.
const ByteSet& ControlBarBackground();

} // namespace melvaro::res
