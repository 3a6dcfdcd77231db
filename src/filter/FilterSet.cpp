#include "filter/FilterSet.h"

#include "filter/Pattern.h"
#include "filter/RuleParser.h"

#include <algorithm>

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
        stats_.everyRequest += idx->build(rules_, patterns_, counts);
    }
    rules_.shrink_to_fit();
}

bool FilterSet::ruleMatches(const Rule& rule, const Request& request, std::string_view lowerUrl,
                            std::size_t hostBegin, std::size_t hostEnd) const {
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
    return MatchPattern(PatternOf(rule, patterns_), rule.flags, url, hostBegin, hostEnd);
}

bool FilterSet::matches(const RuleIndex& index, const Request& request, std::string_view lowerUrl,
                        std::size_t hostBegin, std::size_t hostEnd) const {
    return index.any(rules_, lowerUrl, hostBegin, hostEnd, [&](const Rule& rule) {
        return ruleMatches(rule, request, lowerUrl, hostBegin, hostEnd);
    });
}

bool FilterSet::blocks(const Request& request) const {
    if (!finished_) {
        return false;
    }
    // Rules meet the address and the page's host in their plain forms.
    const Address address = ReadAddress(request.url);
    const std::string pageHost = NormalizeHost(request.pageHost);
    Request plain = request;
    plain.url = address.text;
    plain.pageHost = pageHost;
    const std::string lowerUrl = LowerCopy(address.text);
    if (!matches(block_, plain, lowerUrl, address.hostBegin, address.hostEnd) ||
        matches(allow_, plain, lowerUrl, address.hostBegin, address.hostEnd)) {
        return false;
    }
    // An exception for the page's own address ("$document") spares all it loads.
    if (request.type != ResourceType::Document && !request.pageUrl.empty()) {
        const Address pageAddress = ReadAddress(request.pageUrl);
        Request page;
        page.url = pageAddress.text;
        page.pageUrl = pageAddress.text;
        page.pageHost = pageHost;
        page.type = ResourceType::Document;
        const std::string lowerPage = LowerCopy(pageAddress.text);
        if (matches(allow_, page, lowerPage, pageAddress.hostBegin, pageAddress.hostEnd)) {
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

} // namespace melvaro::filter
