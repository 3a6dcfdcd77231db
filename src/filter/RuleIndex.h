#pragma once

#include "filter/Pattern.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace melvaro::filter {

inline constexpr std::uint32_t kNoRule = 0xffffffffU;
// What malloc takes for a block of n bytes (glibc, 64 bits): its header,
// rounded to 16 bytes.
inline std::size_t HeapBlock(std::size_t n) {
    return n == 0 ? 0 : std::max<std::size_t>(32, (n + 8 + 15) & ~std::size_t(15));
}

// A rule's kind, in Rule::flags beside the pattern's own flags.
inline constexpr std::uint8_t kExceptionRule = 16; // "@@"
inline constexpr std::uint8_t kImportantRule = 32; // "$important"
// The start a rule is tried at when it may match anywhere in the address.
inline constexpr std::size_t kAnywhere = std::string_view::npos;

// One compiled rule, 16 bytes: a list compiles to some hundred thousand.
// Its pattern lies in the set's store of patterns.
struct Rule {
    std::uint32_t patternOffset = 0;
    std::uint32_t next = kNoRule; // the next rule under the same key
    std::uint16_t patternLength = 0;
    std::uint16_t keyOffset = 0; // where its token key stands in the pattern
    std::uint16_t types : 12 = 0;
    std::uint16_t party : 2 = 0;      // kFirstParty | kThirdParty
    std::uint16_t hasDomains : 1 = 0; // "domain=": its lists are in the set's table
    char before = 0; // the character the pattern has right before its key, if literal
    std::uint8_t flags = 0;
};
static_assert(sizeof(Rule) == 16);
// The longest pattern a rule may have: its length is kept in 16 bits.
inline constexpr std::size_t kMaxPatternLength = 0xffff;

inline std::string_view PatternOf(const Rule& rule, std::string_view patterns) {
    return patterns.substr(rule.patternOffset, rule.patternLength);
}

// What follows a key token in a pattern: one or two literal characters, or
// one of these. Keys are filed with it, so a token meets only the rules
// that fit the characters after it in the address.
inline constexpr unsigned kAfterSeparator = 256; // "^": a separator or the end
inline constexpr unsigned kAfterEnd = 257;       // "|": the end

inline std::uint64_t KeyHash(std::uint64_t tokenHash, unsigned after) {
    const std::uint64_t h =
        (tokenHash + (after + 1) * 0x9e3779b97f4a7c15ULL) * 0xff51afd7ed558ccdULL;
    return h ^ (h >> 31);
}

// Hash of a host, eight bytes at a time.
inline std::uint64_t HostHash(std::string_view host) {
    std::uint64_t h = (host.size() + 1) * 0x9e3779b97f4a7c15ULL;
    std::size_t i = 0;
    for (; i + 8 <= host.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, host.data() + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, host.data() + i, host.size() - i);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 29);
}

// How many rules could be filed under each token (by its hash).
using TokenCounts = std::unordered_map<std::uint64_t, std::uint32_t>;
TokenCounts CountTokens(const std::vector<Rule>& rules, std::string_view patterns);

// The keys of one index met while matching one address, so that a key's
// rules that must search the whole address do so once, however often its
// token repeats. Per thread: matching runs on any thread at once.
class KeyVisits {
public:
    explicit KeyVisits(std::size_t keys);
    KeyVisits(const KeyVisits&) = delete;
    KeyVisits& operator=(const KeyVisits&) = delete;
    // True the first time a key (by its rules' number among those that
    // search the whole address) is met for this address.
    bool first(std::uint32_t key);

    // The keys looked up last, by hash, so a token repeated all over the
    // address skips the table: the slot of hash, filled or not.
    struct Recent {
        std::uint64_t hash = 0;
        std::uint32_t key = kEmpty; // the key's slot in the table; kNoRule: not a key
    };
    static constexpr std::uint32_t kEmpty = kNoRule - 1;
    Recent& recent(std::uint64_t hash) { return recent_[hash >> 60]; }

private:
    std::vector<std::uint32_t>& stamps_;
    std::uint32_t stamp_;
    std::array<Recent, 16> recent_{};
};

// The rules of a set, every kind together, filed for lookup: a rule
// anchored at a whole host under that host, looked up with each suffix of
// the request's host (no longer than the longest host filed); the others
// under the rarest token of their pattern, looked up with each token of the
// address; what has neither is tried on every request. Rules under one key
// are chained through Rule::next.
//
// Matching is linear in the address: it is read once for its tokens; a rule
// without "*" is tried only where its token stands, reading no more than
// its own length there; a rule with "*" searches the address once, the
// first time its token is met.
class RuleIndex {
public:
    void add(std::uint32_t ruleId) { pending_.push_back(ruleId); }
    // Files the rules added but those cancelled (indexed by rule). Returns
    // how many rules have no key.
    std::size_t build(std::vector<Rule>& rules, std::string_view patterns,
                      const TokenCounts& counts, const std::vector<bool>& cancelled);

    // Calls tryRule(rule, start) for the rules that can match the address
    // (lower case, its host at hostBegin..hostEnd) until it returns true;
    // whether it did. start is where the rule's pattern would begin, or
    // kAnywhere. patterns is the store build() was given.
    template <typename Try>
    bool any(const std::vector<Rule>& rules, std::string_view patterns, std::string_view lowerUrl,
             std::size_t hostBegin, std::size_t hostEnd, Try tryRule) const;

    // Heap bytes of the host table and of the token table (estimates from
    // the containers' sizes).
    std::size_t hostBytes() const;
    std::size_t tokenBytes() const;

private:
    // Both tables are open addressing, a power of two of slots at most
    // three quarters full, probed one slot after another: flat arrays, no
    // node per entry.
    struct HostSlot {
        std::uint32_t tag = 0;        // the host's hash, its high half
        std::uint32_t head = kNoRule; // the first rule under the host; kNoRule: empty
    };
    struct TokenSlot {
        std::uint64_t hash = 0;           // the key's hash, never 0; 0: empty
        std::uint32_t atToken = kNoRule;  // rules without "*": tried where the token stands
        std::uint32_t anywhere = kNoRule; // rules with "*", tried once on the whole address:
                                          // their first in anywhere_
    };
    struct Building;

    bool file(Building& b, std::vector<Rule>& rules, std::uint32_t ruleId,
              std::string_view patterns, const TokenCounts& counts);
    bool mayBeKey(std::uint64_t hash) const {
        const std::uint64_t bit = hash >> (64 - kFilterBits);
        return (filter_[bit / 64] >> (bit % 64) & 1U) != 0;
    }
    static std::uint64_t slotHash(std::uint64_t keyHash) { return keyHash == 0 ? 1 : keyHash; }
    // The first rule filed under that host, or kNoRule.
    std::uint32_t hostRules(const std::vector<Rule>& rules, std::string_view patterns,
                            std::string_view host) const;
    // The slot of the key, or kNoRule.
    std::uint32_t tokenSlot(std::uint64_t keyHash) const;

    // Looks the key up and tries its rules; true when one holds.
    template <typename Chain>
    bool tryKey(std::uint64_t keyHash, std::size_t tokenAt, KeyVisits& visits, Chain& chain) const;
    // The rules filed under the address's host and its parent domains.
    template <typename Chain>
    bool anyByHost(const std::vector<Rule>& rules, std::string_view patterns,
                   std::string_view lowerUrl, std::size_t hostBegin, std::size_t hostEnd,
                   Chain& chain) const;
    // The rules filed under a token of the address, each address read once.
    template <typename Chain> bool anyByToken(std::string_view lowerUrl, Chain& chain) const;
    // The keys of the token at i..j: with the character after it, the two
    // after it, or the separator or end that follows.
    template <typename Chain>
    bool tryToken(std::string_view lowerUrl, std::size_t i, std::size_t j, KeyVisits& visits,
                  Chain& chain) const;

    static constexpr unsigned kFilterBits = 19; // a 64 KiB bit table: most tokens stop there

    std::vector<HostSlot> hosts_;
    std::vector<TokenSlot> tokens_;
    std::vector<std::uint64_t> filter_; // bits of the token hashes filed
    std::vector<std::uint32_t>
        anywhere_; // the first rule of each key's that search the whole address
    std::size_t longestToken_ = 0;
    std::size_t longestHost_ = 0;
    std::uint32_t generic_ = kNoRule;    // rules with no key
    std::vector<std::uint32_t> pending_; // rules added, not filed
};

inline std::uint32_t RuleIndex::hostRules(const std::vector<Rule>& rules, std::string_view patterns,
                                          std::string_view host) const {
    const std::uint64_t h = HostHash(host);
    const auto tag = std::uint32_t(h >> 32);
    const std::size_t mask = hosts_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const HostSlot& slot = hosts_[i];
        if (slot.head == kNoRule) {
            return kNoRule;
        }
        if (slot.tag != tag) {
            continue;
        }
        // Every rule under a host starts with it, then "^" or "/".
        const std::string_view pat = PatternOf(rules[slot.head], patterns);
        if (pat.size() > host.size() && pat.starts_with(host) &&
            (pat[host.size()] == '^' || pat[host.size()] == '/')) {
            return slot.head;
        }
    }
}

inline std::uint32_t RuleIndex::tokenSlot(std::uint64_t keyHash) const {
    const std::uint64_t h = slotHash(keyHash);
    const std::size_t mask = tokens_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        if (tokens_[i].hash == h) {
            return std::uint32_t(i);
        }
        if (tokens_[i].hash == 0) {
            return kNoRule;
        }
    }
}

template <typename Try>
bool RuleIndex::any(const std::vector<Rule>& rules, std::string_view patterns,
                    std::string_view lowerUrl, std::size_t hostBegin, std::size_t hostEnd,
                    Try tryRule) const {
    const auto chain = [&](std::uint32_t id, std::size_t tokenAt) {
        for (; id != kNoRule; id = rules[id].next) {
            const Rule& rule = rules[id];
            if (tokenAt == kAnywhere) {
                if (tryRule(rule, kAnywhere)) {
                    return true;
                }
            } else if (tokenAt >= rule.keyOffset &&
                       (rule.before == 0 ||
                        (tokenAt > 0 && lowerUrl[tokenAt - 1] == rule.before)) &&
                       tryRule(rule, tokenAt - rule.keyOffset)) {
                return true;
            }
        }
        return false;
    };
    return anyByHost(rules, patterns, lowerUrl, hostBegin, hostEnd, chain) ||
           anyByToken(lowerUrl, chain) || chain(generic_, kAnywhere);
}

template <typename Chain>
bool RuleIndex::anyByHost(const std::vector<Rule>& rules, std::string_view patterns,
                          std::string_view lowerUrl, std::size_t hostBegin, std::size_t hostEnd,
                          Chain& chain) const {
    if (!hosts_.empty() && hostEnd > hostBegin) {
        // Only suffixes as long as the longest host filed can be one.
        std::size_t at = hostBegin;
        if (hostEnd - hostBegin > longestHost_) {
            at = lowerUrl.find('.', hostEnd - longestHost_ - 1);
            at = at == std::string_view::npos || at >= hostEnd ? hostEnd : at + 1;
        }
        while (at < hostEnd) {
            const std::uint32_t head =
                hostRules(rules, patterns, lowerUrl.substr(at, hostEnd - at));
            // A rule filed under a host starts where that host does.
            if (head != kNoRule && chain(head, at)) {
                return true;
            }
            const std::size_t dot = lowerUrl.find('.', at);
            at = dot == std::string_view::npos || dot >= hostEnd ? hostEnd : dot + 1;
        }
    }
    return false;
}

template <typename Chain>
bool RuleIndex::anyByToken(std::string_view lowerUrl, Chain& chain) const {
    if (tokens_.empty()) {
        return false;
    }
    KeyVisits visits(anywhere_.size());
    const std::size_t n = lowerUrl.size();
    std::size_t i = 0;
    while (i < n) {
        if (!IsTokenChar(lowerUrl[i])) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && IsTokenChar(lowerUrl[j])) {
            ++j;
        }
        if (j - i <= longestToken_ && tryToken(lowerUrl, i, j, visits, chain)) {
            return true;
        }
        i = j;
    }
    return false;
}

template <typename Chain>
bool RuleIndex::tryToken(std::string_view lowerUrl, std::size_t i, std::size_t j, KeyVisits& visits,
                         Chain& chain) const {
    const std::size_t n = lowerUrl.size();
    const std::uint64_t h = TokenHashIn(lowerUrl, i, j);
    if (j == n) {
        return tryKey(KeyHash(h, kAfterSeparator), i, visits, chain) ||
               tryKey(KeyHash(h, kAfterEnd), i, visits, chain);
    }
    const std::uint64_t one = KeyHash(h, static_cast<unsigned char>(lowerUrl[j]));
    return tryKey(one, i, visits, chain) ||
           (j + 1 < n &&
            tryKey(KeyHash(one, static_cast<unsigned char>(lowerUrl[j + 1])), i, visits, chain)) ||
           (IsSeparator(lowerUrl[j]) && tryKey(KeyHash(h, kAfterSeparator), i, visits, chain));
}

template <typename Chain>
bool RuleIndex::tryKey(std::uint64_t keyHash, std::size_t tokenAt, KeyVisits& visits,
                       Chain& chain) const {
    if (!mayBeKey(keyHash)) {
        return false;
    }
    KeyVisits::Recent& recent = visits.recent(keyHash);
    if (recent.key == KeyVisits::kEmpty || recent.hash != keyHash) {
        recent.hash = keyHash;
        recent.key = tokenSlot(keyHash);
    }
    if (recent.key == kNoRule) {
        return false;
    }
    const TokenSlot& key = tokens_[recent.key];
    return chain(key.atToken, tokenAt) || (key.anywhere != kNoRule && visits.first(key.anywhere) &&
                                           chain(anywhere_[key.anywhere], kAnywhere));
}

} // namespace melvaro::filter
