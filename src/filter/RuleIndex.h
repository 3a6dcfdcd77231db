#pragma once

#include "filter/Pattern.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace melvaro::filter {

inline constexpr std::uint32_t kNoRule = 0xffffffffU;

// One compiled rule; its pattern lies in the set's store of patterns.
struct Rule {
    std::uint32_t patternOffset = 0;
    std::uint32_t patternLength = 0;
    std::uint32_t next = kNoRule;    // the next rule under the same key
    std::uint32_t domains = kNoRule; // index into the set's domain lists
    std::uint16_t types = 0;
    std::uint8_t party = 0; // kFirstParty | kThirdParty
    std::uint8_t flags = 0;
};

inline std::string_view PatternOf(const Rule& rule, std::string_view patterns) {
    return patterns.substr(rule.patternOffset, rule.patternLength);
}

// How many rules could be filed under each token (by its hash).
using TokenCounts = std::unordered_map<std::uint64_t, std::uint32_t>;
TokenCounts CountTokens(const std::vector<Rule>& rules, std::string_view patterns);

// One kind of rules (blocking or exceptions) filed for lookup: a rule
// anchored at a whole host under that host, looked up with each suffix of
// the request's host; the others under the rarest token of their pattern,
// looked up with each token of the address; what has neither is tried on
// every request. Rules under one key are chained through Rule::next.
class RuleIndex {
public:
    void add(std::uint32_t ruleId) { pending_.push_back(ruleId); }
    // Files the rules added. The host table keeps views into patterns: they
    // must not move afterwards. Returns how many rules have no key.
    std::size_t build(std::vector<Rule>& rules, std::string_view patterns,
                      const TokenCounts& counts);

    // Does tryRule(rule) hold for one of the rules that can match the
    // address (lower case, its host at hostBegin..hostEnd)?
    template <typename Try>
    bool any(const std::vector<Rule>& rules, std::string_view lowerUrl, std::size_t hostBegin,
             std::size_t hostEnd, Try tryRule) const;

    // Heap bytes of the tables (an estimate from the containers' sizes).
    std::size_t memoryBytes() const;

private:
    bool file(std::vector<Rule>& rules, std::uint32_t ruleId, std::string_view patterns,
              const TokenCounts& counts);

    std::unordered_map<std::string_view, std::uint32_t> hosts_; // host -> first rule
    std::unordered_map<std::uint64_t, std::uint32_t> tokens_;   // token hash -> first rule
    std::uint32_t generic_ = kNoRule;                           // rules with no key
    std::vector<std::uint32_t> pending_;                        // rules added, not filed
};

template <typename Try>
bool RuleIndex::any(const std::vector<Rule>& rules, std::string_view lowerUrl,
                    std::size_t hostBegin, std::size_t hostEnd, Try tryRule) const {
    const auto chain = [&](std::uint32_t id) {
        for (; id != kNoRule; id = rules[id].next) {
            if (tryRule(rules[id])) {
                return true;
            }
        }
        return false;
    };
    if (!hosts_.empty()) {
        std::string_view host = lowerUrl.substr(hostBegin, hostEnd - hostBegin);
        while (!host.empty()) {
            if (const auto it = hosts_.find(host); it != hosts_.end() && chain(it->second)) {
                return true;
            }
            const std::size_t dot = host.find('.');
            host = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
        }
    }
    if (!tokens_.empty()) {
        std::size_t i = 0;
        while (i < lowerUrl.size()) {
            if (!IsTokenChar(lowerUrl[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < lowerUrl.size() && IsTokenChar(lowerUrl[j])) {
                ++j;
            }
            const auto it = tokens_.find(TokenHash(lowerUrl.substr(i, j - i)));
            if (it != tokens_.end() && chain(it->second)) {
                return true;
            }
            i = j;
        }
    }
    return chain(generic_);
}

} // namespace melvaro::filter
