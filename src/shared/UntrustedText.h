#pragma once

#include <QString>
#include <QStringView>

namespace melvaro {

// Text from outside the program (web pages, the update server) before it is
// shown or published: every format character (Unicode category Cf) goes.
// Those are invisible, and the bidirectional ones among them reorder what
// follows them, so "gnp.exe" behind U+202E reads "exe.png". Characters
// outside the Basic Multilingual Plane are judged whole, not by surrogate.
QString WithoutFormatCharacters(QStringView text);

} // namespace melvaro
