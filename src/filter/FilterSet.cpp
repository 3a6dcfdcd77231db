#include "filter/FilterSet.h"

#include "filter/Pattern.h"
#include "filter/RuleParser.h"

#include <algorithm>
#include <array>

namespace melvaro::filter {

void FilterSet::add(std::string_view listText) {
    while (!listText.empty()) {
        const std::size_t nl = listText.find('\n');
        addLine(TrimLine(listText.substr(0, nl)));
        listText = nl == std::string_view::npos ? std::string_view() : listText.substr(nl + 1);
    }
}

void FilterSet::addLine(std::string_view line) {
    ParsedLine parsed = ParseLine(line);
    switch (parsed.kind) {
    case ParsedLine::Kind::Comment:
        return;
    case ParsedLine::Kind::ElementHiding:
        ++stats_.elementHiding;
        return;
    case ParsedLine::Kind::Unsupported:
        ++stats_.unsupported;
        return;
    case ParsedLine::Kind::Rule:
        break;
    }
    Rule rule;
    rule.flags = parsed.flags;
    rule.types = parsed.types;
    rule.party = parsed.party;
    if (!parsed.include.empty() || !parsed.exclude.empty()) {
        rule.domains = std::uint32_t(domainSets_.size());
        domainSets_.push_back({std::move(parsed.include), std::move(parsed.exclude)});
    }
    rule.patternOffset = std::uint32_t(patterns_.size());
    rule.patternLength = std::uint32_t(parsed.pattern.size());
    patterns_ += parsed.pattern;
    (parsed.exception ? allow_ : block_).add(std::uint32_t(rules_.size()));
    rules_.push_back(rule);
    ++(parsed.exception ? stats_.exceptionRules : stats_.blockRules);
}

void FilterSet::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    // The host tables keep views into the patterns: no reallocation after this.
    patterns_.shrink_to_fit();
    const TokenCounts counts = CountTokens(rules_, patterns_);
    for (RuleIndex* idx : {&block_, &allow_}) {
        stats_.everyRequest += idx->build(rules_, patterns_, counts, {});
    }
    rules_.shrink_to_fit();
}

bool FilterSet::ruleMatches(const Rule& rule, const Request& request, std::string_view lowerUrl,
                            std::size_t hostBegin, std::size_t hostEnd, std::size_t start) const {
    if ((rule.types & std::uint16_t(request.type)) == 0 ||
        (rule.party & (request.thirdParty ? kThirdParty : kFirstParty)) == 0) {
        return false;
    }
    if (rule.domains != kNoRule) {
        const DomainSet& set = domainSets_[rule.domains];
        for (const std::string& d : set.exclude) {
            if (DomainMatches(request.pageHost, d)) {
                return false;
            }
        }
        if (!set.include.empty() &&
            std::none_of(set.include.begin(), set.include.end(), [&](const std::string& d) {
                return DomainMatches(request.pageHost, d);
            })) {
            return false;
        }
    }
    const std::string_view url = (rule.flags & kMatchCase) != 0 ? request.url : lowerUrl;
    const std::string_view pat = PatternOf(rule, patterns_);
    return start == kAnywhere ? MatchPattern(pat, rule.flags, url, hostBegin, hostEnd)
                              : MatchPatternAt(pat, rule.flags, url, hostBegin, hostEnd, start);
}

bool FilterSet::matches(const RuleIndex& index, const Request& request, std::string_view lowerUrl,
                        std::size_t hostBegin, std::size_t hostEnd) const {
    return index.any(rules_, lowerUrl, hostBegin, hostEnd,
                     [&](const Rule& rule, std::size_t start) {
                         return ruleMatches(rule, request, lowerUrl, hostBegin, hostEnd, start);
                     });
}

bool FilterSet::blocks(const Request& request) const {
    if (!finished_) {
        return false;
    }
    std::string lowerUrl = LowerCopy(request.url);
    std::size_t hostBegin = 0;
    std::size_t hostEnd = 0;
    FindHost(lowerUrl, hostBegin, hostEnd);
    if (!matches(block_, request, lowerUrl, hostBegin, hostEnd) ||
        matches(allow_, request, lowerUrl, hostBegin, hostEnd)) {
        return false;
    }
    // An exception for the page's own address ("$document") spares all it loads.
    if (request.type != ResourceType::Document && !request.pageUrl.empty()) {
        Request page;
        page.url = request.pageUrl;
        page.pageUrl = request.pageUrl;
        page.pageHost = request.pageHost;
        page.type = ResourceType::Document;
        const std::string lowerPage = LowerCopy(request.pageUrl);
        FindHost(lowerPage, hostBegin, hostEnd);
        if (matches(allow_, page, lowerPage, hostBegin, hostEnd)) {
            return false;
        }
    }
    return true;
}

std::size_t FilterSet::memoryBytes() const {
    std::size_t bytes = patterns_.capacity() + rules_.capacity() * sizeof(Rule) +
                        domainSets_.capacity() * sizeof(DomainSet);
    for (const DomainSet& set : domainSets_) {
        for (const auto* list : {&set.include, &set.exclude}) {
            bytes += list->capacity() * sizeof(std::string);
            for (const std::string& d : *list) {
                bytes += d.size() > 15 ? d.capacity() + 1 : 0;
            }
        }
    }
    return bytes + block_.memoryBytes() + allow_.memoryBytes();
}

std::string_view SiteOf(std::string_view host) {
    if (host.empty() || host.front() == '[' || std::all_of(host.begin(), host.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.';
        })) {
        return host; // IP addresses
    }
    const std::size_t last = host.rfind('.');
    if (last == std::string_view::npos || last == 0) {
        return host;
    }
    std::size_t second = host.rfind('.', last - 1);
    if (second == std::string_view::npos) {
        return host;
    }
    const std::string_view tld = host.substr(last + 1);
    const std::string_view sld = host.substr(second + 1, last - second - 1);
    static constexpr std::array<std::string_view, 9> kGeneric{"com", "net", "org", "gov", "edu",
                                                              "ac",  "co",  "gen", "ltd"};
    if (tld.size() == 2 && std::find(kGeneric.begin(), kGeneric.end(), sld) != kGeneric.end() &&
        second > 0) {
        const std::size_t third = host.rfind('.', second - 1);
        return third == std::string_view::npos ? host : host.substr(third + 1);
    }
    return host.substr(second + 1);
}

bool IsThirdParty(std::string_view requestHost, std::string_view pageHost) {
    return SiteOf(requestHost) != SiteOf(pageHost);
}

} // namespace melvaro::filter
