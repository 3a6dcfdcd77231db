#pragma once

#include "shared/ByteSet.h"

#include <QString>

namespace melvaro {

// The directory of the program's executable, without a trailing separator.
QString GetProgramDirectory();

// The whole file; the empty path, a file that cannot be opened or read, and an
// empty file all give the empty ByteSet.
ByteSet ReadBytesFromFile(const QString& path);

// Creates or truncates the file and writes the bytes; false on any failure.
bool WriteBytesToFile(const QString& path, const ByteSet& bytes);

} // namespace melvaro
