#include "filter/RuleIndex.h"

#include <string>

namespace melvaro::filter {

TokenCounts CountTokens(const std::vector<Rule>& rules, std::string_view patterns) {
    // Each rule goes under its rarest token, so few rules share one.
    TokenCounts counts;
    for (const Rule& rule : rules) {
        const std::string key = LowerCopy(PatternOf(rule, patterns));
        ForEachPatternToken(key, rule.flags,
                            [&](std::string_view token) { ++counts[TokenHash(token)]; });
    }
    return counts;
}

std::size_t RuleIndex::build(std::vector<Rule>& rules, std::string_view patterns,
                             const TokenCounts& counts) {
    std::size_t everyRequest = 0;
    for (const std::uint32_t id : pending_) {
        everyRequest += file(rules, id, patterns, counts) ? 0 : 1;
    }
    pending_.clear();
    pending_.shrink_to_fit();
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
            it->second = ruleId;
            return true;
        }
    }
    const std::string key = LowerCopy(pat);
    std::uint64_t best = 0;
    std::uint32_t bestCount = kNoRule;
    std::size_t bestLength = 0;
    ForEachPatternToken(key, rule.flags, [&](std::string_view token) {
        const std::uint64_t h = TokenHash(token);
        const auto it = counts.find(h);
        const std::uint32_t count = it == counts.end() ? 0 : it->second;
        if (count < bestCount || (count == bestCount && token.size() > bestLength)) {
            best = h;
            bestCount = count;
            bestLength = token.size();
        }
    });
    if (bestCount == kNoRule) {
        rule.next = generic_;
        generic_ = ruleId;
        return false;
    }
    auto [it, added] = tokens_.try_emplace(best, ruleId);
    rule.next = added ? kNoRule : it->second;
    it->second = ruleId;
    return true;
}

std::size_t RuleIndex::memoryBytes() const {
    // A node of an unordered_map holds its value and the next pointer, with
    // the cached hash for string keys; the buckets are one pointer each.
    const auto mapBytes = [](const auto& map, std::size_t nodeBytes) {
        return map.size() * nodeBytes + map.bucket_count() * sizeof(void*);
    };
    return mapBytes(hosts_, sizeof(void*) + sizeof(std::string_view) + sizeof(std::uint32_t) +
                                sizeof(std::size_t) + 4) +
           mapBytes(tokens_, sizeof(void*) + sizeof(std::uint64_t) + 8);
}

} // namespace melvaro::filter
