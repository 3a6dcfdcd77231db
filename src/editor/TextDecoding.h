#pragma once

#include <QByteArray>
#include <QString>

namespace melvaro::editor {

// The text of a file imported into the editor. A UTF-8 byte-order mark is
// dropped; UTF-16 little- and big-endian files with a byte-order mark are
// decoded as such, and so are UTF-16 files without one whose first line has a
// zero at every other byte; other bytes are UTF-8 when they are valid UTF-8, else
// GB18030 (text saved on Chinese Windows systems). The text ends at the first
// zero character, as the editor's text has none.
QString DecodeImportedText(const QByteArray& bytes);

} // namespace melvaro::editor
