#pragma once

#include "runtime/Runtime.h"

#include <QString>

namespace melvaro::appearance {

// What the frame's title starts with once the user has set a title of his own.
inline const QString kTitlePrefix = QStringLiteral("Melvaro音乐 V3.2：");

// A chosen background file bigger than this is not read; the window is then
// left without a background picture, as with a file that cannot be read.
inline constexpr qint64 kMaxBackgroundFileBytes = 64LL * 1024 * 1024;

// The skin buttons, the custom background, always on top, the title and the
// transparency radios of the Settings page.
void RegisterHandlers(Runtime& runtime);

} // namespace melvaro::appearance
