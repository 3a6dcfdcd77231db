#pragma once

#include <cstddef>
#include <cstdint>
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

inline bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%';
}

inline bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = Lower(c);
    }
    return out;
}

inline std::uint64_t TokenHash(std::string_view token) {
    std::uint64_t h = 14695981039346656037ULL;
    for (char c : token) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h;
}

// Does the pattern match the address? hostBegin and hostEnd are where the
// address's host is (see FindHost), for "||".
bool MatchPattern(std::string_view pat, std::uint8_t flags, std::string_view url,
                  std::size_t hostBegin, std::size_t hostEnd);

// Is host the domain or one of its subdomains?
bool DomainMatches(std::string_view host, std::string_view domain);

// Where the host is in an address: after "//" (and any user info) up to the
// port, path, query or fragment.
void FindHost(std::string_view url, std::size_t& begin, std::size_t& end);

// The tokens of a pattern that must stand whole in a matching address:
// runs of token characters bounded by a separator, "^" or an anchor, never
// by "*" or an open end (where the address's run could be longer).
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
            f(pat.substr(i, j - i));
        }
        i = j;
    }
}

} // namespace melvaro::filter
