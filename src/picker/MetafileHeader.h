#pragma once

#include "picker/PictureFormat.h"

#include <cstdint>
#include <optional>
#include <span>

namespace melvaro::picker {

// The bounds a metafile's header declares: for an enhanced metafile its
// bounds rectangle in device units, for a placeable Windows metafile its
// destination box in logical units.
struct MetafileHeader {
    PictureFormat format = PictureFormat::Unknown; // Emf or Wmf
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The first bytes of a file (a few hundred are enough): its metafile header
// when it starts with a well-formed EMF header record or a placeable WMF
// header followed by a WMF header; nothing otherwise.
std::optional<MetafileHeader> ReadMetafileHeader(std::span<const std::uint8_t> head);

} // namespace melvaro::picker
