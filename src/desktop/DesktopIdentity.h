#pragma once

#include <QString>

namespace melvaro::desktop {

// The program's name on the desktop: the desktop entry, icon and AppStream
// component are "<kDesktopId>.desktop", "<kDesktopId>.png" and
// "<kDesktopId>.metainfo.xml". The X11 window class is the application name,
// which the entry's StartupWMClass repeats, so docks match our windows to it.
inline const QString kDesktopId = QStringLiteral("example.melvaro.Music");
inline const QString kApplicationName = QStringLiteral("melvaro");

} // namespace melvaro::desktop
