#pragma once

#include "filter/Pattern.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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

// One compiled rule; its pattern lies in the set's store of patterns.
struct Rule {
    std::uint32_t patternOffset = 0;
    std::uint32_t patternLength = 0;
    std::uint32_t next = kNoRule;    // the next rule under the same key
    std::uint32_t domains = kNoRule; // index into the set's domain lists
    std::uint32_t keyOffset = 0;     // where its token key stands in the pattern
    std::uint16_t types = 0;
    char before = 0;        // the character the pattern has right before its key, if literal
    std::uint8_t party = 0; // kFirstParty | kThirdParty
    std::uint8_t flags = 0;
};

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
    // True the first time a key is met for this address.
    bool first(std::uint32_t key);

    // The keys looked up last, by hash, so a token repeated all over the
    // address skips the table: the slot of hash, filled or not.
    struct Recent {
        std::uint64_t hash = 0;
        std::uint32_t key = kEmpty; // kNoRule: not a key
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
    // Files the rules added but those cancelled (indexed by rule). The host
    // table keeps views into patterns: they must not move afterwards.
    // Returns how many rules have no key.
    std::size_t build(std::vector<Rule>& rules, std::string_view patterns,
                      const TokenCounts& counts, const std::vector<bool>& cancelled);

    // Calls tryRule(rule, start) for the rules that can match the address
    // (lower case, its host at hostBegin..hostEnd) until it returns true;
    // whether it did. start is where the rule's pattern would begin, or
    // kAnywhere.
    template <typename Try>
    bool any(const std::vector<Rule>& rules, std::string_view lowerUrl, std::size_t hostBegin,
             std::size_t hostEnd, Try tryRule) const;

    // Heap bytes of the host table and of the token table (estimates from
    // the containers' sizes).
    std::size_t hostBytes() const;
    std::size_t tokenBytes() const;

private:
    struct Key {
        std::uint32_t atToken = kNoRule;  // rules without "*": tried where the token stands
        std::uint32_t anywhere = kNoRule; // rules with "*": tried once on the whole address
    };

    bool file(std::vector<Rule>& rules, std::uint32_t ruleId, std::string_view patterns,
              const TokenCounts& counts);
    bool mayBeKey(std::uint64_t hash) const {
        const std::uint64_t bit = hash >> (64 - kFilterBits);
        return (filter_[bit / 64] >> (bit % 64) & 1U) != 0;
    }

    // Looks the key up and tries its rules; true when one holds.
    template <typename Chain>
    bool tryKey(std::uint64_t keyHash, std::size_t tokenAt, KeyVisits& visits, Chain& chain) const;

    static constexpr unsigned kFilterBits = 19; // a 64 KiB bit table: most tokens stop there

    std::unordered_map<std::string_view, std::uint32_t> hosts_; // host -> first rule
    std::unordered_map<std::uint64_t, std::uint32_t> tokens_;   // token hash -> key
    std::vector<Key> keys_;
    std::vector<std::uint64_t> filter_; // bits of the token hashes filed
    std::size_t longestToken_ = 0;
    std::size_t longestHost_ = 0;
    std::uint32_t generic_ = kNoRule;    // rules with no key
    std::vector<std::uint32_t> pending_; // rules added, not filed
};

template <typename Try>
bool RuleIndex::any(const std::vector<Rule>& rules, std::string_view lowerUrl,
                    std::size_t hostBegin, std::size_t hostEnd, Try tryRule) const {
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
    if (!hosts_.empty() && hostEnd > hostBegin) {
        // Only suffixes as long as the longest host filed can be one.
        std::size_t at = hostBegin;
        if (hostEnd - hostBegin > longestHost_) {
            at = lowerUrl.find('.', hostEnd - longestHost_ - 1);
            at = at == std::string_view::npos || at >= hostEnd ? hostEnd : at + 1;
        }
        while (at < hostEnd) {
            const auto it = hosts_.find(lowerUrl.substr(at, hostEnd - at));
            // A rule filed under a host starts where that host does.
            if (it != hosts_.end() && chain(it->second, at)) {
                return true;
            }
            const std::size_t dot = lowerUrl.find('.', at);
            at = dot == std::string_view::npos || dot >= hostEnd ? hostEnd : dot + 1;
        }
    }
    if (!tokens_.empty()) {
        KeyVisits visits(keys_.size());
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
            if (j - i <= longestToken_) {
                const std::uint64_t h = TokenHashIn(lowerUrl, i, j);
                if (j < n) {
                    const unsigned c = static_cast<unsigned char>(lowerUrl[j]);
                    const std::uint64_t one = KeyHash(h, c);
                    if (tryKey(one, i, visits, chain) ||
                        (j + 1 < n &&
                         tryKey(KeyHash(one, static_cast<unsigned char>(lowerUrl[j + 1])), i,
                                visits, chain)) ||
                        (IsSeparator(lowerUrl[j]) &&
                         tryKey(KeyHash(h, kAfterSeparator), i, visits, chain))) {
                        return true;
                    }
                } else if (tryKey(KeyHash(h, kAfterSeparator), i, visits, chain) ||
                           tryKey(KeyHash(h, kAfterEnd), i, visits, chain)) {
                    return true;
                }
            }
            i = j;
        }
    }
    return chain(generic_, kAnywhere);
}

template <typename Chain>
bool RuleIndex::tryKey(std::uint64_t keyHash, std::size_t tokenAt, KeyVisits& visits,
                       Chain& chain) const {
    if (!mayBeKey(keyHash)) {
        return false;
    }
    KeyVisits::Recent& recent = visits.recent(keyHash);
    if (recent.key == KeyVisits::kEmpty || recent.hash != keyHash) {
        const auto it = tokens_.find(keyHash);
        recent.hash = keyHash;
        recent.key = it == tokens_.end() ? kNoRule : it->second;
    }
    if (recent.key == kNoRule) {
        return false;
    }
    const Key& key = keys_[recent.key];
    return chain(key.atToken, tokenAt) ||
           (key.anywhere != kNoRule && visits.first(recent.key) && chain(key.anywhere, kAnywhere));
}

} // namespace melvaro::filter
