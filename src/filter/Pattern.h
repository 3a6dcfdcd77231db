#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The address patterns of the rules, compiled ("|" anchors taken off into
// flags, lower case unless the rule matches case): the characters they treat
// alike, their tokens and matching one of them against an address.
namespace melvaro::filter {

inline constexpr std::uint8_t kStartAnchor = 1; // "|" before the pattern: the address starts here
inline constexpr std::uint8_t kHostAnchor = 2;  // "||": at the start of a label of the host
inline constexpr std::uint8_t kEndAnchor = 4;   // "|" after the pattern: the address ends here
inline constexpr std::uint8_t kMatchCase = 8;
inline constexpr std::uint8_t kWildcard = 64; // "*" inside the pattern

namespace detail {
inline constexpr auto kTokenChars = [] {
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) {
        t[std::size_t(c)] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
        t[std::size_t(c)] = true;
    }
    t['%'] = true;
    return t;
}();
} // namespace detail

// Letters (lower case), digits and "%": what tokens are made of.
inline bool IsTokenChar(char c) {
    return detail::kTokenChars[static_cast<unsigned char>(c)];
}

// "^" stands for any character but a letter, a digit and "_-.%" (and the
// address's end).
inline bool IsSeparator(char c) {
    const auto u = static_cast<unsigned char>(c);
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-' || c == '.' || c == '%' || u >= 0x80);
}

inline bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Eight bytes at a time: every address is lowered, up to the engine's 2 MB.
inline std::string LowerCopy(std::string_view s) {
    std::string out(s);
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= out.size(); i += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, out.data() + i, 8);
        const std::uint64_t low7 = x & ~kHigh;
        const std::uint64_t fromA = low7 + (0x80 - 'A') * kOnes;     // high bit: at least 'A'
        const std::uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes; // high bit: past 'Z'
        const std::uint64_t upper = fromA & ~pastZ & ~x & kHigh;     // ASCII 'A' to 'Z' only
        x |= upper >> 2;                                             // 0x80 >> 2 is 0x20
        std::memcpy(out.data() + i, &x, 8);
    }
    for (; i < out.size(); ++i) {
        out[i] = Lower(out[i]);
    }
    return out;
}

// A token's length and its first and last eight bytes, mixed: a few
// instructions whatever its length, since every token of every address is
// hashed. Tokens that share a hash only meet each other's rules, which check
// the address themselves.
inline std::uint64_t TokenHashOf(std::uint64_t head, std::uint64_t tail, std::size_t n) {
    std::uint64_t h = head * 0x9e3779b97f4a7c15ULL ^ (tail + n) * 0xc2b2ae3d27d4eb4fULL;
    h ^= h >> 29;
    return h * 0x94d049bb133111ebULL;
}

inline std::uint64_t TokenHash(std::string_view token) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t n = token.size();
    if (n >= 8) {
        std::memcpy(&head, token.data(), 8);
        std::memcpy(&tail, token.data() + n - 8, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            head |= std::uint64_t(static_cast<unsigned char>(token[i])) << (8 * i);
        }
    }
    return TokenHashOf(head, tail, n);
}

// TokenHash of text[begin, end), reading whole words where text has them
// (the same value, without a byte loop for short tokens).
inline std::uint64_t TokenHashIn(std::string_view text, std::size_t begin, std::size_t end) {
    const std::size_t n = end - begin;
    if (std::endian::native != std::endian::little || n >= 8 || begin + 8 > text.size()) {
        return TokenHash(text.substr(begin, n));
    }
    std::uint64_t head = 0;
    std::memcpy(&head, text.data() + begin, 8);
    head &= (std::uint64_t(1) << (8 * n)) - 1; // little-endian: the token's bytes are the low ones
    return TokenHashOf(head, 0, n);
}

// Does the pattern match the address? hostBegin and hostEnd are where the
// address's host is (see FindHost), for "||". Linear in the address: each
// "*"-separated part is looked for once, from where the one before ended.
bool MatchPattern(std::string_view pat, std::uint8_t flags, std::string_view url,
                  std::size_t hostBegin, std::size_t hostEnd);

// Does the pattern match the address with its first part starting at start?
// Without "*" only the pattern's own length is read.
bool MatchPatternAt(std::string_view pat, std::uint8_t flags, std::string_view url,
                    std::size_t hostBegin, std::size_t hostEnd, std::size_t start);

// Is host the domain or one of its subdomains?
bool DomainMatches(std::string_view host, std::string_view domain);

// Where the host is in an address: after "//" (and any user info) up to the
// port, path, query or fragment.
void FindHost(std::string_view url, std::size_t& begin, std::size_t& end);

// The tokens of a pattern that must stand whole in a matching address:
// runs of token characters bounded by a separator, "^" or an anchor, never
// by "*" or an open end (where the address's run could be longer).
// f(token, offset in pat).
template <typename F> void ForEachPatternToken(std::string_view pat, std::uint8_t flags, F f) {
    std::size_t i = 0;
    while (i < pat.size()) {
        if (!IsTokenChar(pat[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < pat.size() && IsTokenChar(pat[j])) {
            ++j;
        }
        const bool openStart =
            i == 0 ? (flags & (kStartAnchor | kHostAnchor)) == 0 : pat[i - 1] == '*';
        const bool openEnd = j == pat.size() ? (flags & kEndAnchor) == 0 : pat[j] == '*';
        if (!openStart && !openEnd) {
            f(pat.substr(i, j - i), i);
        }
        i = j;
    }
}

} // namespace melvaro::filter
