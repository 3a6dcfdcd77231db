#pragma once

// Property and event numbers of the window runtime. Each control kind numbers
// its own properties, so the same meaning has different numbers on different
// kinds (visible is 5 on native controls, 16 on a group box, 21 on an edit box).
namespace melvaro::prop {

// Indexes 0 to 7 are common to every control and to windows; writes of these
// to a window that is not loaded yet are kept and applied when it loads.
namespace Common {
inline constexpr int Left = 0;
inline constexpr int Top = 1;
inline constexpr int Width = 2;
inline constexpr int Height = 3;
inline constexpr int Disabled = 4;
inline constexpr int Visible = 5;
inline constexpr int ToolTip = 6;
inline constexpr int Tag = 7;
inline constexpr int LastCommon = 7;
} // namespace Common

namespace Window {
inline constexpr int Visible = Common::Visible;
inline constexpr int Caption = 8;
inline constexpr int State = 18; // 0 normal, 2 minimized, 3 maximized
inline constexpr int Icon = 20;  // ICO picture (ByteSet)
inline constexpr int TopMost = 29;
} // namespace Window

namespace WindowState {
inline constexpr int Normal = 0;
inline constexpr int Minimized = 2;
inline constexpr int Maximized = 3;
} // namespace WindowState

namespace Frame {
inline constexpr int Background = 12;     // picture file bytes (ByteSet); empty removes it
inline constexpr int PictureMode = 13;    // 1 = stretched over the window less a 1 px margin
inline constexpr int ControlButtons = 17; // minimize and close buttons shown and active
inline constexpr int TitleColour = 25;    // COLORREF 0x00BBGGRR
inline constexpr int TitleText = 33;
} // namespace Frame

namespace Button {
inline constexpr int Caption = 8;
inline constexpr int Disabled = 15; // a disabled button raises no click
inline constexpr int Icon = 20;
} // namespace Button

namespace Label {
inline constexpr int Caption = 8;
}

namespace Check {
inline constexpr int Caption = 8;
inline constexpr int Checked = 10;
inline constexpr int Disabled = 17; // keeps its ticked state, raises no click
} // namespace Check

namespace Radio {
inline constexpr int Caption = 8;
inline constexpr int Checked = 10;
} // namespace Radio

namespace Edit {
inline constexpr int Content = 8;
inline constexpr int ScrollBarMode = 12; // 1: a vertical scroll bar appears when the text overflows
inline constexpr int TextColour = 20;    // COLORREF 0x00BBGGRR
inline constexpr int Visible = 21;
} // namespace Edit

namespace Group {
inline constexpr int Caption = 8;
inline constexpr int Visible = 16;
} // namespace Group

// The standard (unskinned) controls.
namespace PlainCheck {
inline constexpr int Caption = 8;
inline constexpr int Checked = 18;
} // namespace PlainCheck

namespace PlainLabel {
inline constexpr int Caption = 8;
}

namespace PlainGroup {
inline constexpr int Caption = 8;
}

namespace Browser {
inline constexpr int Visible = Common::Visible;
inline constexpr int Address = 11;
} // namespace Browser

namespace Tray {
inline constexpr int ToolTip = 8;
inline constexpr int Shown = 10;
} // namespace Tray

namespace Menu {
inline constexpr int Caption = 1;
inline constexpr int Disabled = 2;
inline constexpr int Hidden = 3;
} // namespace Menu

namespace Dialog {
inline constexpr int FileName = 10;
inline constexpr int Filter = 11;
} // namespace Dialog

} // namespace melvaro::prop

namespace melvaro::event {

inline constexpr int Click = 0; // buttons, radios, checks; menu item selection; tray left click
inline constexpr int DoubleClick = 1;
inline constexpr int RightClick = 2;
inline constexpr int MouseMove = 3;
inline constexpr int Key = 12; // edit box key down (key, 1) and up (key, 0)

// Window events, raised with the window's own name as the control.
inline constexpr int WindowCreated = 100;
inline constexpr int WindowSizeChanged = 101;

} // namespace melvaro::event
