#pragma once

#include "runtime/Runtime.h"

#include <functional>

namespace melvaro::tray {

inline const QString kRestoreItem = QStringLiteral("回到Melvaro音乐");
inline const QString kExitItem = QStringLiteral("退出Melvaro音乐");

// Whether the desktop offers a notification area right now.
using TrayAvailable = std::function<bool()>;

// Minimize to the tray, restore from it, the tray menu's popup, and its
// restore and exit items. Where the desktop has no tray, a minimized window
// stays an ordinary minimized window, so it is never lost.
void RegisterHandlers(Runtime& runtime, TrayAvailable trayAvailable = {});

} // namespace melvaro::tray
