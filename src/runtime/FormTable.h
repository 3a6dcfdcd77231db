#pragma once

#include "shared/ByteSet.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace melvaro {

enum class ControlKind {
    Frame,     // skinned window frame: fills the window, draws background and title bar
    NavButton, // skinned button with an icon and a caption
    Button,    // skinned push button
    Label,     // skinned static text
    Radio,     // skinned radio button; the radios of one container form a group
    Check,     // skinned check box
    Edit,      // skinned edit box (single line unless MultiLine)
    Group,     // skinned group box with an optional caption and 32x32 icon
    Browser,   // embedded web browser
    Tray,      // notification area icon (not drawn on the window)
    Dialog,    // file common dialog (not drawn on the window)
    // The system's standard units, for windows that live inside system
    // dialogs rather than on a skinned frame.
    PlainCheck, // check box
    PlainLabel, // static text
    PlainGroup, // group box with a caption
};

// Initial state flags of a form row.
namespace init {
inline constexpr unsigned Hidden = 1u << 0;
inline constexpr unsigned Checked = 1u << 1;
inline constexpr unsigned Disabled = 1u << 2;
inline constexpr unsigned MultiLine = 1u << 3;   // edit box: multi-line, wrapped
inline constexpr unsigned TitleHidden = 1u << 4; // frame: the title text is not drawn
} // namespace init

// One row of a form table. Place is relative to the window for top-level
// controls and to the containing group box for the others.
struct ControlDef {
    QString name;
    ControlKind kind;
    QString container; // empty: on the window (its frame)
    QPoint place;
    QSize size;
    QString caption; // caption, content, title, tooltip or initial address by kind
    unsigned initial = 0;
    const ByteSet* picture = nullptr; // icon or background picture, read-only constant
    // kind-specific: dialog filter; browser offline fallback address; tray
    // icon: the menu a tray that draws menus itself shows for the icon
    QString extra = {};
    const ByteSet* titleIcon = nullptr; // frame: the title bar's icon
    // What a screen reader calls the control. Empty: captioned controls are
    // called by their caption as it stands, the others (edit boxes,
    // browsers) by their form name.
    QString accessibleName = {};
};

struct MenuItemDef {
    QString caption; // "-" is a separator
    bool disabled = false;
    bool hidden = false;
};

struct MenuDef {
    QString name;
    std::vector<MenuItemDef> items;
};

// The whole definition of one window.
struct FormDef {
    QString name;
    QSize size;
    QString caption;
    bool centred = true;     // centred on the primary screen when created
    bool minimizable = true; // the frame offers minimize
    bool ownTaskbarButton = true;
    bool topMost = false;
    bool visible = true;         // false: loading creates the window hidden
    QString accessibleName = {}; // for screen readers; empty: the caption
    std::vector<ControlDef> controls;
    std::vector<MenuDef> menus;
};

} // namespace melvaro
