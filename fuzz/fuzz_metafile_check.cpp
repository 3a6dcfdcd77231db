// Feeds arbitrary bytes to the metafile helper's structure checks, which
// decide what the drawing libraries ever see, and to the sniffing that picks
// the library.
#include "metafile/MetafileCheck.h"
#include "shared/MetafileRender.h"

#include <QtEndian>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    const melvaro::MetafileKind kind = melvaro::SniffMetafile(bytes);
    if (const std::optional<std::size_t> length = melvaro::metafile::SoundEmfLength(bytes)) {
        // A sound enhanced metafile is one, and its length is inside the
        // input and the one its header gives.
        if (kind != melvaro::MetafileKind::Emf || *length > size || *length < 88 ||
            qFromLittleEndian<std::uint32_t>(data + 48) != *length) {
            __builtin_trap();
        }
    }
    (void)melvaro::metafile::SoundWmf(bytes);
    return 0;
}
