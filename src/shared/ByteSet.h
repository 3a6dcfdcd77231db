#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace melvaro {

// A length-prefixed byte buffer laid out as a block of
//   int32 dimension count (always 1), int32 length n (>= 1), n data bytes,
// little-endian. The empty ByteSet has no block at all (a null reference),
// and nothing ever makes a block of length 0.
//
// A ByteSet either owns its block (made at run time, freed with the value)
// or refers in place to a read-only constant block that lives for the whole
// process (the embedded resources). Copies of an owning ByteSet are deep.
class ByteSet {
public:
    static constexpr std::size_t kHeaderSize = 8;

    ByteSet() = default;
    ByteSet(const ByteSet& other);
    ByteSet& operator=(const ByteSet& other);
    ByteSet(ByteSet&& other) noexcept;
    ByteSet& operator=(ByteSet&& other) noexcept;
    ~ByteSet() = default;

    // Copies the bytes; no bytes give the empty ByteSet.
    static ByteSet fromBytes(std::span<const std::uint8_t> bytes);
    // n zero bytes; n <= 0 gives the empty ByteSet.
    static ByteSet blank(std::int64_t n);
    // Refers to a constant block in place. The block must start with the
    // dimension count 1 and a positive length and outlive every use.
    static ByteSet constant(const std::uint8_t* block) noexcept;
    // The operands' bytes in order; a total of 0 gives the empty ByteSet.
    static ByteSet join(const ByteSet& first, const ByteSet& second);

    bool isEmpty() const noexcept { return block_ == nullptr; }
    // Number of data bytes; 0 for the empty ByteSet.
    std::int32_t size() const noexcept;
    // The data bytes (null for the empty ByteSet).
    const std::uint8_t* data() const noexcept;
    std::span<const std::uint8_t> bytes() const noexcept;
    // The whole block, header included (null for the empty ByteSet).
    const std::uint8_t* block() const noexcept { return block_; }
    bool ownsBlock() const noexcept { return owned_ != nullptr; }

    friend bool operator==(const ByteSet& a, const ByteSet& b) noexcept;

private:
    std::unique_ptr<std::uint8_t[]> owned_;
    const std::uint8_t* block_ = nullptr;
};

} // namespace melvaro
