#include "filter/Address.h"

#include "filter/Pattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <idn2.h>
#include <libpsl.h>
#include <optional>
#include <unordered_map>

namespace melvaro::filter {

namespace {

// Longer than any name a resolver takes: left as it is rather than converted.
constexpr std::size_t kMaxHostBytes = 1024;

void dropTrailingDots(std::string& host) {
    while (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// One part of an IPv4 address as address parsers read it: "0x" hex, a
// leading zero octal, else decimal.
std::optional<std::uint64_t> ipv4Number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    unsigned base = 10;
    if (part.size() >= 2 && part[0] == '0' && part[1] == 'x') {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hexValue(c);
        if (digit < 0 || unsigned(digit) >= base) {
            return std::nullopt;
        }
        value = value * base + unsigned(digit);
        if (value > 0xffffffffULL) {
            return std::nullopt;
        }
    }
    return value;
}

std::string dotted(std::uint32_t v) {
    return std::to_string(v >> 24) + '.' + std::to_string((v >> 16) & 0xff) + '.' +
           std::to_string((v >> 8) & 0xff) + '.' + std::to_string(v & 0xff);
}

// "a.b.c.d", "a.b.c", "a.b" and "a" with each part in any base: the last
// part fills the bytes the others leave.
std::optional<std::uint32_t> parseIpv4(std::string_view host) {
    std::array<std::uint64_t, 4> parts{};
    std::size_t count = 0;
    for (;;) {
        const std::size_t dot = host.find('.');
        if (count == parts.size()) {
            return std::nullopt;
        }
        const auto n = ipv4Number(host.substr(0, dot));
        if (!n) {
            return std::nullopt;
        }
        parts[count++] = *n;
        if (dot == std::string_view::npos) {
            break;
        }
        host.remove_prefix(dot + 1);
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xff) {
            return std::nullopt;
        }
        value |= parts[i] << (8 * (3 - i));
    }
    const std::uint64_t last = parts[count - 1];
    if (last >= (1ULL << (8 * (5 - count)))) {
        return std::nullopt;
    }
    return std::uint32_t(value | last);
}

using Ipv6 = std::array<std::uint16_t, 8>;

// Hex groups with at most one "::" and an IPv4 address in place of the
// last two groups.
std::optional<Ipv6> parseIpv6(std::string_view s) {
    Ipv6 addr{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
    if (at(0) == ':') {
        if (at(1) != ':') {
            return std::nullopt;
        }
        p = 2;
        compress = ++piece;
    }
    while (p < s.size()) {
        if (piece == 8) {
            return std::nullopt;
        }
        if (s[p] == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && hexValue(at(p)) >= 0) {
            value = value * 16 + unsigned(hexValue(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0 || piece > 6) {
                return std::nullopt;
            }
            p -= length;
            const std::optional<std::uint32_t> v4 = parseIpv4(s.substr(p));
            // Only the strict dotted form here.
            if (!v4 || std::count(s.begin() + std::ptrdiff_t(p), s.end(), '.') != 3 ||
                std::any_of(s.begin() + std::ptrdiff_t(p), s.end(),
                            [](char c) { return c != '.' && (c < '0' || c > '9'); })) {
                return std::nullopt;
            }
            addr[piece++] = std::uint16_t(*v4 >> 16);
            addr[piece++] = std::uint16_t(*v4 & 0xffff);
            p = s.size();
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (p == s.size()) {
                return std::nullopt;
            }
        } else if (p < s.size()) {
            return std::nullopt;
        }
        addr[piece++] = std::uint16_t(value);
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(addr[piece], addr[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return addr;
}

// The IPv4 host an IPv6 address reaches, where it stands for one.
std::optional<std::uint32_t> embeddedIpv4(const Ipv6& a) {
    const auto zero = [&](std::size_t from, std::size_t to) {
        return std::all_of(a.begin() + std::ptrdiff_t(from), a.begin() + std::ptrdiff_t(to),
                           [](std::uint16_t g) { return g == 0; });
    };
    const std::uint32_t v4 = (std::uint32_t(a[6]) << 16) | a[7];
    const bool mapped = zero(0, 5) && a[5] == 0xffff;
    const bool compatible = zero(0, 6) && v4 > 1; // "::" and "::1" are IPv6's own
    const bool nat64 = a[0] == 0x64 && a[1] == 0xff9b && zero(2, 6);
    if (mapped || compatible || nat64) {
        return v4;
    }
    return std::nullopt;
}

// The shortest form: lower-case hex, the longest run of zero groups as "::".
std::string ipv6Text(const Ipv6& a) {
    std::size_t bestAt = 8;
    std::size_t bestLength = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && a[j] == 0) {
            ++j;
        }
        if (j - i > bestLength) {
            bestAt = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == bestAt) {
            out += "::";
            i += bestLength - 1;
            continue;
        }
        if (i > 0 && i != bestAt + bestLength) {
            out += ':';
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (a[i] >> shift) & 0xf;
            if (digit != 0 || started || shift == 0) {
                out += kHex[digit];
                started = true;
            }
        }
    }
    return out + ']';
}

// Unicode labels to punycode, with the mapping browsers apply (case, width,
// the ideographic full stop); a name that does not convert is kept.
void toAscii(std::string& host) {
    if (host.size() > kMaxHostBytes ||
        std::all_of(host.begin(), host.end(), [](char c) { return (unsigned char)c < 0x80; })) {
        return;
    }
    for (int flags : {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_NFC_INPUT | IDN2_TRANSITIONAL}) {
        char* out = nullptr;
        if (idn2_to_ascii_8z(host.c_str(), &out, flags) == IDN2_OK && out != nullptr) {
            host = out;
            idn2_free(out);
            return;
        }
        idn2_free(out);
    }
}

// The Public Suffix List: the system's copy (Debian's publicsuffix) when it
// is newer than the one built into the library. Read once; lookups only
// read it, from any thread.
class SuffixList {
public:
    SuffixList() : loaded_(psl_latest(nullptr)) {}
    ~SuffixList() { psl_free(loaded_); }
    SuffixList(const SuffixList&) = delete;
    SuffixList& operator=(const SuffixList&) = delete;

    const psl_ctx_t* get() const { return loaded_ != nullptr ? loaded_ : psl_builtin(); }

private:
    psl_ctx_t* loaded_;
};

const psl_ctx_t* suffixList() {
    static const SuffixList list;
    return list.get();
}

} // namespace

namespace {

// Most hosts are plain already: lower-case ASCII letters, digits, "-",
// "_" and dots, not ending in a dot, the last label starting with a letter
// (so no IPv4 address in any form).
bool isPlainName(std::string_view host) {
    if (host.empty() || host.back() == '.') {
        return false;
    }
    const std::size_t dot = host.rfind('.');
    const char lastStart = dot == std::string_view::npos ? host.front() : host[dot + 1];
    return lastStart >= 'a' && lastStart <= 'z' &&
           std::all_of(host.begin(), host.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                      c == '_';
           });
}

} // namespace

std::string NormalizeHost(std::string_view host) {
    if (isPlainName(host)) {
        return std::string(host);
    }
    std::string out = LowerCopy(host);
    dropTrailingDots(out);
    toAscii(out);
    dropTrailingDots(out);
    if (out.size() > kMaxHostBytes) {
        return out;
    }
    std::string_view inner = out;
    if (inner.size() >= 2 && inner.front() == '[' && inner.back() == ']') {
        inner = inner.substr(1, inner.size() - 2);
    }
    if (inner.find(':') != std::string_view::npos) {
        const std::optional<Ipv6> v6 = parseIpv6(inner);
        if (!v6) {
            return out;
        }
        const std::optional<std::uint32_t> v4 = embeddedIpv4(*v6);
        return v4 ? dotted(*v4) : ipv6Text(*v6);
    }
    if (const std::optional<std::uint32_t> v4 = parseIpv4(out)) {
        return dotted(*v4);
    }
    return out;
}

bool IsIpAddress(std::string_view host) {
    return (!host.empty() && host.front() == '[') ||
           (!host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '.';
           }));
}

std::string SiteOf(std::string_view host) {
    // A page's requests ask for the same hosts over and over: this thread's
    // answers are kept, a bounded number of them.
    constexpr std::size_t kKnownSites = 512;
    thread_local std::unordered_map<std::string, std::string> known;
    const std::string key(host);
    if (const auto it = known.find(key); it != known.end()) {
        return it->second;
    }
    std::string plain = NormalizeHost(host);
    std::string site = plain;
    if (!plain.empty() && !IsIpAddress(plain) && plain.size() <= kMaxHostBytes) {
        const psl_ctx_t* psl = suffixList();
        const char* found = psl != nullptr ? psl_registrable_domain(psl, plain.c_str()) : nullptr;
        if (found != nullptr) {
            site = found;
        }
    }
    if (key.size() <= 255) {
        if (known.size() >= kKnownSites) {
            known.clear();
        }
        known.emplace(key, site);
    }
    return site;
}

bool IsThirdParty(std::string_view requestHost, std::string_view pageHost) {
    return SiteOf(requestHost) != SiteOf(pageHost);
}

bool EntityMatches(std::string_view host, std::string_view name) {
    const std::string plain = NormalizeHost(host);
    const psl_ctx_t* psl = suffixList();
    if (name.empty() || psl == nullptr || IsIpAddress(plain) || plain.size() > kMaxHostBytes) {
        return false;
    }
    const char* suffix = psl_unregistrable_domain(psl, plain.c_str());
    if (suffix == nullptr) {
        return false;
    }
    const std::size_t suffixLength = std::strlen(suffix);
    if (suffixLength + 1 >= plain.size()) {
        return false; // the host is a public suffix: no name before it
    }
    const std::string_view owner =
        std::string_view(plain).substr(0, plain.size() - suffixLength - 1);
    return DomainMatches(owner, name);
}

Address ReadAddress(std::string_view url) {
    Address address;
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || url.substr(0, sep).find_first_of("/?#") != url.npos) {
        address.text = std::string(url);
        return address;
    }
    const std::size_t authBegin = sep + 3;
    std::size_t authEnd = url.find_first_of("/?#", authBegin);
    if (authEnd == std::string_view::npos) {
        authEnd = url.size();
    }
    std::string_view authority = url.substr(authBegin, authEnd - authBegin);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1); // a user name and password name no host
    }
    std::size_t hostLength = authority.find(authority.starts_with('[') ? ']' : ':');
    if (authority.starts_with('[') && hostLength != std::string_view::npos) {
        ++hostLength;
    }
    hostLength = std::min(hostLength, authority.size());
    const std::string host = NormalizeHost(authority.substr(0, hostLength));
    address.text.reserve(url.size());
    address.text.append(url.substr(0, authBegin));
    address.hostBegin = address.text.size();
    address.text += host;
    address.hostEnd = address.text.size();
    address.text.append(authority.substr(hostLength));
    address.text.append(url.substr(authEnd));
    return address;
}

} // namespace melvaro::filter
