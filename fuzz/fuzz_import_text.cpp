// Feeds arbitrary bytes to the import decoder: the user may pick any file.
#include "editor/TextDecoding.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = melvaro::editor::DecodeImportedText(bytes);
    // The editor's text never holds a zero character, and no decoding makes
    // more characters than there were bytes.
    if (text.contains(QChar(0)) || text.size() > bytes.size()) {
        __builtin_trap();
    }
    return 0;
}
