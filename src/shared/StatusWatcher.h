#pragma once

#include <QString>

namespace melvaro {

// The StatusNotifierWatcher: the bus name and object a StatusNotifierItem
// registers with, and the interface its signals and properties are on. Qt's
// own item (runtime) and the program's item (tray) both talk to it.
inline const QString kStatusWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString kStatusWatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace melvaro
