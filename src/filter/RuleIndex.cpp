#include "filter/RuleIndex.h"

#include <algorithm>
#include <string>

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

std::size_t RuleIndex::build(std::vector<Rule>& rules, std::string_view patterns,
                             const TokenCounts& counts, const std::vector<bool>& cancelled) {
    std::size_t everyRequest = 0;
    for (const std::uint32_t id : pending_) {
        if (id < cancelled.size() && cancelled[id]) {
            continue;
        }
        everyRequest += file(rules, id, patterns, counts) ? 0 : 1;
    }
    pending_.clear();
    pending_.shrink_to_fit();
    keys_.shrink_to_fit();
    return everyRequest;
}

// False when the rule has no key.
bool RuleIndex::file(std::vector<Rule>& rules, std::uint32_t ruleId, std::string_view patterns,
                     const TokenCounts& counts) {
    Rule& rule = rules[ruleId];
    const std::string_view pat = PatternOf(rule, patterns);
    // "||host^", "||host/...": filed under the whole host.
    if ((rule.flags & kHostAnchor) != 0 && (rule.flags & kMatchCase) == 0) {
        std::size_t n = 0;
        while (n < pat.size() && IsHostChar(pat[n])) {
            ++n;
        }
        if (n > 0 && n < pat.size() && (pat[n] == '^' || pat[n] == '/')) {
            auto [it, added] = hosts_.try_emplace(pat.substr(0, n), ruleId);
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
    auto [it, added] = tokens_.try_emplace(best, std::uint32_t(keys_.size()));
    if (added) {
        keys_.emplace_back();
        if (filter_.empty()) {
            filter_.assign((std::size_t(1) << kFilterBits) / 64, 0);
        }
        const std::uint64_t bit = best >> (64 - kFilterBits);
        filter_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    Key& k = keys_[it->second];
    std::uint32_t& head = pat.find('*') == std::string_view::npos ? k.atToken : k.anywhere;
    rule.next = head;
    rule.keyOffset = std::uint32_t(bestOffset);
    head = ruleId;
    longestToken_ = std::max(longestToken_, bestLength);
    return true;
}

// A node of an unordered_map holds the next pointer and its value, with the
// cached hash for string keys; the buckets are one pointer each.
std::size_t RuleIndex::hostBytes() const {
    return hosts_.size() * HeapBlock(sizeof(void*) + sizeof(std::string_view) +
                                     sizeof(std::uint32_t) + sizeof(std::size_t)) +
           HeapBlock(hosts_.bucket_count() * sizeof(void*));
}

std::size_t RuleIndex::tokenBytes() const {
    return tokens_.size() * HeapBlock(sizeof(void*) + 2 * sizeof(std::uint64_t)) +
           HeapBlock(tokens_.bucket_count() * sizeof(void*)) +
           HeapBlock(keys_.capacity() * sizeof(Key)) +
           HeapBlock(filter_.capacity() * sizeof(std::uint64_t));
}

} // namespace melvaro::filter
