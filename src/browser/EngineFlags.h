#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace melvaro::browser {

// The web engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) with features added
// to its --disable-features list. The engine reads only one such switch, the
// last, so every value the flags already carry is merged into a single one
// in the place of the first; the other flags keep their order.
QByteArray WithFeaturesDisabled(const QByteArray& flags, const QByteArrayList& features);

} // namespace melvaro::browser
