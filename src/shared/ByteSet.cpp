/*
 * Holds a byte array as one block: a dimension count, a length and then the data. block_ is what
 * the readers use, while owned_ is set only when the object must free that block; a constant block
 * has block_ alone, and an empty set made here has neither. Building goes through blank(), which
 * allocates the block and writes its header, after which the caller fills in the data.
 */
#include "shared/ByteSet.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace melvaro {

namespace {

constexpr std::int32_t kDimensionCount = 1;

// Writes the lowest byte first whatever the machine's own order: 258 is stored as 2, 1, 0, 0.
void putInt32(std::uint8_t* at, std::int32_t value) noexcept {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::int32_t getInt32(const std::uint8_t* at) noexcept {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // Widened to unsigned before the shift, since a byte promoted to int could overflow when
        // shifted by 24.
        v |= std::uint32_t{at[i]} << (8 * i);
    }
    return static_cast<std::int32_t>(v);
}

// A fresh zero-filled block with its header written; n must be in 1..INT32_MAX.
std::unique_ptr<std::uint8_t[]> makeBlock(std::int64_t n) {
    // Checked while the length still has 64 bits; the cast for the header below would change a
    // larger value.
    if (n > std::numeric_limits<std::int32_t>::max()) {
        throw std::length_error("ByteSet longer than 2^31 - 1 bytes");
    }
    auto block =
        std::make_unique<std::uint8_t[]>(ByteSet::kHeaderSize + static_cast<std::size_t>(n));
    putInt32(block.get(), kDimensionCount);
    putInt32(block.get() + 4, static_cast<std::int32_t>(n));
    return block;
}

} // namespace

ByteSet::ByteSet(const ByteSet& other) {
    if (!other.owned_) {
        // Constant blocks (and the null block) are shared in place.
        block_ = other.block_;
        return;
    }
    // The header is copied along with the data, so the length needs no separate write.
    const auto total = kHeaderSize + static_cast<std::size_t>(other.size());
    owned_ = std::make_unique<std::uint8_t[]>(total);
    std::memcpy(owned_.get(), other.block_, total);
    block_ = owned_.get();
}

ByteSet& ByteSet::operator=(const ByteSet& other) {
    if (this != &other) {
        // The copy is made first, so if its allocation throws, this object keeps its old contents.
        ByteSet copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The source's block_ is cleared as well; otherwise it would still point into memory that now
// belongs to this object.
ByteSet::ByteSet(ByteSet&& other) noexcept
    : owned_(std::move(other.owned_)), block_(std::exchange(other.block_, nullptr)) {}

ByteSet& ByteSet::operator=(ByteSet&& other) noexcept {
    if (this != &other) {
        owned_ = std::move(other.owned_);
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

ByteSet ByteSet::fromBytes(std::span<const std::uint8_t> bytes) {
    ByteSet result = blank(static_cast<std::int64_t>(bytes.size()));
    // An empty input has no block to write to, as blank(0) leaves owned_ null.
    if (!bytes.empty()) {
        std::memcpy(result.owned_.get() + kHeaderSize, bytes.data(), bytes.size());
    }
    return result;
}

// Zero or a negative count gives the null block and allocates nothing.
ByteSet ByteSet::blank(std::int64_t n) {
    ByteSet result;
    if (n > 0) {
        result.owned_ = makeBlock(n);
        result.block_ = result.owned_.get();
    }
    return result;
}

// Takes the pointer without copying, so the block must have the same header layout and outlive
// this object and its copies. A null pointer gives an empty set.
ByteSet ByteSet::constant(const std::uint8_t* block) noexcept {
    ByteSet result;
    result.block_ = block;
    return result;
}

ByteSet ByteSet::join(const ByteSet& first, const ByteSet& second) {
    ByteSet result =
        blank(static_cast<std::int64_t>(first.size()) + static_cast<std::int64_t>(second.size()));
    if (!result.isEmpty()) {
        std::uint8_t* out = result.owned_.get() + kHeaderSize;
        out = std::copy(first.bytes().begin(), first.bytes().end(), out);
        std::copy(second.bytes().begin(), second.bytes().end(), out);
    }
    return result;
}

std::int32_t ByteSet::size() const noexcept {
    return block_ ? getInt32(block_ + 4) : 0;
}

const std::uint8_t* ByteSet::data() const noexcept {
    return block_ ? block_ + kHeaderSize : nullptr;
}

std::span<const std::uint8_t> ByteSet::bytes() const noexcept {
    if (!block_) {
        return {};
    }
    return {data(), static_cast<std::size_t>(size())};
}

// Compares contents, not storage: a constant and an owned block with the same bytes are equal, and
// so are a null block and one of length zero.
bool operator==(const ByteSet& a, const ByteSet& b) noexcept {
    const auto x = a.bytes();
    const auto y = b.bytes();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace melvaro
