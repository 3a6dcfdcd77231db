#pragma once

#include "app/WindowSystem.h"

namespace melvaro::app {

// Whether the display the program would run on answers: the X server of
// DISPLAY or the Wayland compositor's socket, as far as the platform the
// user chose (QT_QPA_PLATFORM) needs them. With -platform or another
// platform the choice is Qt's, and this says yes. Asked before the
// application object exists: Qt ends the process with an abort when it
// finds no display.
bool DisplayAnswers(const SessionEnvironment& session);

// What the program says on the standard error, and its exit status, when
// there is no display to run on.
inline constexpr const char* kNoDisplayMessage =
    "Melvaro音乐：需要图形会话才能运行，但找不到可用的显示（没有设置 DISPLAY 或 "
    "WAYLAND_DISPLAY，或无法连接到它）。请在桌面会话中启动本程序；通过 ssh "
    "远程运行时请使用 ssh -X。";
inline constexpr int kNoDisplayStatus = 1;

} // namespace melvaro::app
