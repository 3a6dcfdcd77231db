#include "filter/RuleIndex.h"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_map>

namespace melvaro::filter {

namespace {

thread_local std::vector<std::uint32_t> tStamps;
thread_local std::uint32_t tStamp = 0;

} // namespace

KeyVisits::KeyVisits(std::size_t keys) : stamps_(tStamps), stamp_(++tStamp) {
    if (stamp_ == 0) { // wrapped round: old stamps could pass for new ones
        std::fill(tStamps.begin(), tStamps.end(), 0U);
        stamp_ = tStamp = 1;
    }
    if (tStamps.size() < keys) {
        tStamps.resize(keys, 0U);
    }
}

bool KeyVisits::first(std::uint32_t key) {
    if (stamps_[key] == stamp_) {
        return false;
    }
    stamps_[key] = stamp_;
    return true;
}

TokenCounts CountTokens(const std::vector<Rule>& rules, std::string_view patterns) {
    // Each rule goes under its rarest token, so few rules share one.
    TokenCounts counts;
    for (const Rule& rule : rules) {
        const std::string key = LowerCopy(PatternOf(rule, patterns));
        ForEachPatternToken(key, rule.flags, [&](std::string_view token, std::size_t) {
            ++counts[TokenHash(token)];
        });
    }
    return counts;
}

// The tables while rules are filed; build() packs them into the flat ones.
struct RuleIndex::Building {
    struct Key {
        std::uint32_t atToken = kNoRule;
        std::uint32_t anywhere = kNoRule;
    };
    std::unordered_map<std::string_view, std::uint32_t> hosts; // host -> first rule
    std::unordered_map<std::uint64_t, Key> tokens;             // key hash -> its rules
};

namespace {

// Slots for n entries, at most three quarters full.
std::size_t slotsFor(std::size_t n) {
    return std::bit_ceil(std::max<std::size_t>(n + n / 3 + 1, 2));
}

} // namespace

std::size_t RuleIndex::build(std::vector<Rule>& rules, std::string_view patterns,
                             const TokenCounts& counts, const std::vector<bool>& cancelled) {
    Building b;
    std::size_t everyRequest = 0;
    for (const std::uint32_t id : pending_) {
        if (id < cancelled.size() && cancelled[id]) {
            continue;
        }
        everyRequest += file(b, rules, id, patterns, counts) ? 0 : 1;
    }
    pending_.clear();
    pending_.shrink_to_fit();

    hosts_.assign(b.hosts.empty() ? 0 : slotsFor(b.hosts.size()), HostSlot{});
    for (const auto& [host, head] : b.hosts) {
        const std::uint64_t h = HostHash(host);
        const std::size_t mask = hosts_.size() - 1;
        std::size_t i = h & mask;
        while (hosts_[i].head != kNoRule) {
            i = (i + 1) & mask;
        }
        hosts_[i] = {std::uint32_t(h >> 32), head};
    }
    tokens_.assign(b.tokens.empty() ? 0 : slotsFor(b.tokens.size()), TokenSlot{});
    for (const auto& [hash, key] : b.tokens) {
        const std::uint64_t h = slotHash(hash);
        const std::size_t mask = tokens_.size() - 1;
        std::size_t i = h & mask;
        while (tokens_[i].hash != 0) {
            i = (i + 1) & mask;
        }
        TokenSlot& slot = tokens_[i];
        slot = {h, key.atToken, kNoRule};
        if (key.anywhere != kNoRule) {
            slot.anywhere = std::uint32_t(anywhere_.size());
            anywhere_.push_back(key.anywhere);
        }
    }
    anywhere_.shrink_to_fit();
    return everyRequest;
}

// False when the rule has no key.
bool RuleIndex::file(Building& b, std::vector<Rule>& rules, std::uint32_t ruleId,
                     std::string_view patterns, const TokenCounts& counts) {
    Rule& rule = rules[ruleId];
    const std::string_view pat = PatternOf(rule, patterns);
    // "||host^", "||host/...": filed under the whole host.
    if ((rule.flags & kHostAnchor) != 0 && (rule.flags & kMatchCase) == 0) {
        std::size_t n = 0;
        while (n < pat.size() && IsHostChar(pat[n])) {
            ++n;
        }
        if (n > 0 && n < pat.size() && (pat[n] == '^' || pat[n] == '/')) {
            auto [it, added] = b.hosts.try_emplace(pat.substr(0, n), ruleId);
            rule.next = added ? kNoRule : it->second;
            rule.keyOffset = 0;
            it->second = ruleId;
            longestHost_ = std::max(longestHost_, n);
            return true;
        }
    }
    const std::string key = LowerCopy(pat);
    std::uint64_t best = 0;
    std::uint32_t bestCount = kNoRule;
    std::size_t bestLength = 0;
    std::size_t bestOffset = 0;
    ForEachPatternToken(key, rule.flags, [&](std::string_view token, std::size_t offset) {
        const std::uint64_t h = TokenHash(token);
        const auto it = counts.find(h);
        const std::uint32_t count = it == counts.end() ? 0 : it->second;
        if (count < bestCount || (count == bestCount && token.size() > bestLength)) {
            best = h;
            bestCount = count;
            bestLength = token.size();
            bestOffset = offset;
        }
    });
    if (bestCount == kNoRule) {
        rule.next = generic_;
        generic_ = ruleId;
        return false;
    }
    // The key: the token with what follows it ("^", "|" at the end, or one
    // or two literal characters), and the literal character before it.
    const std::size_t after = bestOffset + bestLength;
    const auto literal = [&key](std::size_t at) {
        return at < key.size() && key[at] != '^' && key[at] != '*';
    };
    if (after == key.size()) {
        best = KeyHash(best, kAfterEnd); // a token at the pattern's end is bounded only by "|"
    } else if (key[after] == '^') {
        best = KeyHash(best, kAfterSeparator);
    } else {
        best = KeyHash(best, static_cast<unsigned char>(key[after]));
        if (literal(after + 1)) {
            best = KeyHash(best, static_cast<unsigned char>(key[after + 1]));
        }
    }
    rule.before = bestOffset > 0 && key[bestOffset - 1] != '^' ? key[bestOffset - 1] : char(0);
    auto [it, added] = b.tokens.try_emplace(best);
    if (added) {
        if (filter_.empty()) {
            filter_.assign((std::size_t(1) << kFilterBits) / 64, 0);
        }
        const std::uint64_t bit = best >> (64 - kFilterBits);
        filter_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    Building::Key& k = it->second;
    std::uint32_t& head = pat.find('*') == std::string_view::npos ? k.atToken : k.anywhere;
    rule.next = head;
    rule.keyOffset = std::uint32_t(bestOffset);
    head = ruleId;
    longestToken_ = std::max(longestToken_, bestLength);
    return true;
}

std::size_t RuleIndex::hostBytes() const {
    return HeapBlock(hosts_.capacity() * sizeof(HostSlot));
}

std::size_t RuleIndex::tokenBytes() const {
    return HeapBlock(tokens_.capacity() * sizeof(TokenSlot)) +
           HeapBlock(anywhere_.capacity() * sizeof(std::uint32_t)) +
           HeapBlock(filter_.capacity() * sizeof(std::uint64_t));
}

} // namespace melvaro::filter
