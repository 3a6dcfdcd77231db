#pragma once

#include "shared/ByteSet.h"

#include <QByteArray>
#include <QString>

namespace melvaro {

// Text in this program is the system's narrow encoding; on Linux that is
// UTF-8. These helpers convert between that text and ByteSets.

// The text's bytes without a terminator; the empty text gives the empty ByteSet.
ByteSet TextToBytes(const QString& text);
// The bytes up to, not including, the first zero byte (all of them when there
// is none), decoded as UTF-8; the empty ByteSet gives the empty text.
QString BytesToText(const ByteSet& bytes);
// The raw bytes up to the first zero byte, undecoded.
QByteArray BytesBeforeNul(const ByteSet& bytes);

// QByteArray views and copies of ByteSets.
QByteArray ToByteArray(const ByteSet& bytes);
ByteSet ToByteSet(const QByteArray& bytes);

} // namespace melvaro
