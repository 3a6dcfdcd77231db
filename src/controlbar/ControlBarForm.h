#pragma once

#include "runtime/FormTable.h"

namespace melvaro::controlbar {

inline const QString kControlBarWindow = QStringLiteral("ControlBarWindow");

// Names of the control bar's controls that code outside the form refers to.
namespace cb {
inline const QString Frame = QStringLiteral("盒子任务栏");
inline const QString VolumeUp = QStringLiteral("增大音量按钮");
inline const QString VolumeDown = QStringLiteral("减小音量按钮");
inline const QString Mute = QStringLiteral("静音按钮");
inline const QString HideMainWindow = QStringLiteral("隐藏盒子窗口");
inline const QString Lock = QStringLiteral("锁定控制栏");
inline const QString NoClose = QStringLiteral("禁止关闭");
} // namespace cb

// The form table of the control bar: 380 x 150, no taskbar button, close
// button only, the title not drawn.
FormDef MakeControlBarForm();

} // namespace melvaro::controlbar
