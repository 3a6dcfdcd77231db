#include "filter/FilterSet.h"

#include "filter/Pattern.h"
#include "filter/RuleParser.h"

#include <algorithm>
#include <cstring>

namespace melvaro::filter {

void FilterSet::add(std::string_view listText) {
    while (!listText.empty()) {
        const std::size_t nl = listText.find('\n');
        addLine(TrimLine(listText.substr(0, nl)));
        listText = nl == std::string_view::npos ? std::string_view() : listText.substr(nl + 1);
    }
}

void FilterSet::skip(std::string_view reason) {
    ++stats_.unsupported;
    ++stats_.skippedBy[std::string(reason.empty() ? std::string_view("other") : reason)];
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
        skip(parsed.skipReason);
        return;
    case ParsedLine::Kind::Rule:
        break;
    }
    if (parsed.badfilter) {
        badfilters_.insert(parsed.identity);
        return;
    }
    const Kind kind = parsed.exception ? kAllow : (parsed.important ? kImportant : kBlock);
    const auto id = std::uint32_t(rules_.size());
    Rule rule;
    rule.flags = parsed.flags | (kind == kAllow ? kExceptionRule : 0) |
                 (kind == kImportant ? kImportantRule : 0);
    rule.types = parsed.types;
    rule.party = parsed.party;
    if (parsed.regex) {
        switch (regex_.add(parsed.pattern, (parsed.flags & kMatchCase) != 0, id, kind)) {
        case RegexRules::Added::OverLimit:
            skip("regular expressions over the limit");
            return;
        case RegexRules::Added::Invalid:
            skip("regular expression RE2 does not run");
            return;
        case RegexRules::Added::Yes:
            ++stats_.regex;
            break;
        }
    } else {
        rule.patternOffset = std::uint32_t(patterns_.size());
        rule.patternLength = std::uint16_t(parsed.pattern.size()); // bounded by the parser
        patterns_ += parsed.pattern;
        index_.add(id);
    }
    if (!parsed.include.empty() || !parsed.exclude.empty()) {
        rule.hasDomains = 1;
        domainRules_.push_back(id);
        domainSets_.push_back(internDomains(parsed.include, parsed.exclude));
    }
    rules_.push_back(rule);
    identities_.push_back(parsed.identity);
    ++(kind == kAllow ? stats_.exceptionRules : stats_.blockRules);
    stats_.important += kind == kImportant ? 1 : 0;
}

FilterSet::DomainSet FilterSet::internDomains(const std::vector<std::string>& include,
                                              const std::vector<std::string>& exclude) {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(include.size() + exclude.size());
    for (const auto* list : {&include, &exclude}) {
        for (const std::string& d : *list) {
            const auto [it, added] =
                domainNumbers_.try_emplace(d, std::uint32_t(domainEnds_.size()));
            if (added) {
                domainText_ += d;
                domainEnds_.push_back(std::uint32_t(domainText_.size()));
            }
            numbers.push_back(it->second);
        }
    }
    // The key: how many are included, then the numbers, four bytes each.
    std::string key(sizeof(std::uint32_t) * (numbers.size() + 1), '\0');
    const auto included = std::uint32_t(include.size());
    std::memcpy(key.data(), &included, sizeof included);
    std::memcpy(key.data() + sizeof included, numbers.data(), numbers.size() * sizeof included);
    const auto [it, added] = sharedLists_.try_emplace(
        std::move(key),
        DomainSet{std::uint32_t(domainLists_.size()), included, std::uint32_t(exclude.size())});
    if (added) {
        domainLists_.insert(domainLists_.end(), numbers.begin(), numbers.end());
    }
    return it->second;
}

std::string_view FilterSet::domainText(std::uint32_t domain) const {
    const std::uint32_t begin = domain == 0 ? 0 : domainEnds_[domain - 1];
    return std::string_view(domainText_).substr(begin, domainEnds_[domain] - begin);
}

void FilterSet::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    // "$badfilter" cancels its rule wherever the two stand in the lists.
    std::vector<bool> cancelled;
    if (!badfilters_.empty()) {
        cancelled.resize(rules_.size());
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            cancelled[i] = badfilters_.contains(identities_[i]);
            stats_.cancelled += cancelled[i] ? 1 : 0;
        }
    }
    regex_.finish(cancelled);
    // Only the parser needs these. Assigning {} would keep their storage
    // (the initializer-list assignment): swapped out, it goes.
    std::vector<std::uint64_t>().swap(identities_);
    std::unordered_set<std::uint64_t>().swap(badfilters_);
    // Every pattern is in: trimmed before the index reads them in place.
    patterns_.shrink_to_fit();
    const TokenCounts counts = CountTokens(rules_, patterns_);
    stats_.everyRequest = index_.build(rules_, patterns_, counts, cancelled);
    rules_.shrink_to_fit();
    domainRules_.shrink_to_fit();
    domainSets_.shrink_to_fit();
    domainText_.shrink_to_fit();
    domainEnds_.shrink_to_fit();
    domainLists_.shrink_to_fit();
    std::unordered_map<std::string, std::uint32_t>().swap(domainNumbers_);
    std::unordered_map<std::string, DomainSet>().swap(sharedLists_);
}

namespace {

bool domainEntryMatches(std::string_view host, std::string_view entry) {
    return entry.ends_with(".*") ? EntityMatches(host, entry.substr(0, entry.size() - 2))
                                 : DomainMatches(host, entry);
}

} // namespace

bool FilterSet::typesMatch(const Rule& rule, const Request& request) {
    return (rule.types & std::uint16_t(request.type)) != 0 &&
           (rule.party & (request.thirdParty ? kThirdParty : kFirstParty)) != 0;
}

bool FilterSet::domainsMatch(const Rule& rule, const Request& request) const {
    if (rule.hasDomains == 0) {
        return true;
    }
    // The rules with domain lists, in order: the rule's list by its number.
    const auto id = std::uint32_t(&rule - rules_.data());
    const auto at = std::lower_bound(domainRules_.begin(), domainRules_.end(), id);
    const DomainSet& set = domainSets_[std::size_t(at - domainRules_.begin())];
    const auto onPage = [this, &request](std::uint32_t d) {
        return domainEntryMatches(request.pageHost, domainText(d));
    };
    const std::uint32_t* included = domainLists_.data() + set.first;
    const std::uint32_t* excluded = included + set.include;
    return std::none_of(excluded, excluded + set.exclude, onPage) &&
           (set.include == 0 || std::any_of(included, excluded, onPage));
}

FilterSet::Verdict FilterSet::verdict(const Request& request, std::string_view lowerUrl,
                                      std::size_t hostBegin, std::size_t hostEnd,
                                      bool exceptionsOnly) const {
    const bool anyImportant = stats_.important > 0 && !exceptionsOnly;
    const bool anyExceptions = stats_.exceptionRules > 0;
    Verdict v;
    // Each match of the pass decides what is still worth looking for.
    const auto wanted = [&](const Rule& rule) {
        if ((rule.flags & kImportantRule) != 0) {
            return anyImportant;
        }
        if ((rule.flags & kExceptionRule) != 0) {
            return !v.allowed;
        }
        return !exceptionsOnly && !v.blocked;
    };
    const auto done = [&](const Rule& rule) {
        if ((rule.flags & kImportantRule) != 0) {
            v.important = true;
            return true;
        }
        if ((rule.flags & kExceptionRule) != 0) {
            v.allowed = true;
            return !anyImportant;
        }
        v.blocked = true;
        return !anyImportant && !anyExceptions;
    };
    const bool decided = index_.any(
        rules_, patterns_, lowerUrl, hostBegin, hostEnd, [&](const Rule& rule, std::size_t start) {
            if (!wanted(rule) || !typesMatch(rule, request)) {
                return false;
            }
            const std::string_view url = (rule.flags & kMatchCase) != 0 ? request.url : lowerUrl;
            const std::string_view pat = PatternOf(rule, patterns_);
            const bool hit = start == kAnywhere
                                 ? MatchPattern(pat, rule.flags, url, hostBegin, hostEnd)
                                 : MatchPatternAt(pat, rule.flags, url, hostBegin, hostEnd, start);
            // The domain lists last: finding a rule's takes a search.
            return hit && domainsMatch(rule, request) && done(rule);
        });
    if (decided || regex_.empty()) {
        return v;
    }
    // The regular expressions read the whole address: only those that can
    // still change the verdict run.
    const auto regexMatches = [&](Kind kind) {
        return regex_.any(kind, request.url, [&](std::uint32_t id) {
            return typesMatch(rules_[id], request) && domainsMatch(rules_[id], request);
        });
    };
    v.important = anyImportant && regexMatches(kImportant);
    if (v.important || v.allowed) {
        return v;
    }
    if (!exceptionsOnly && !v.blocked) {
        v.blocked = regexMatches(kBlock);
    }
    if (v.blocked || exceptionsOnly) {
        v.allowed = regexMatches(kAllow);
    }
    return v;
}

bool FilterSet::blocks(const Request& request) const {
    if (!finished_) {
        return false;
    }
    // Rules meet the address and the page's host in their plain forms.
    const Address address = ReadAddress(request.url);
    // No name server answers for a host longer than DNS carries: only a page
    // making addresses to cost the filter time sends one. Refused unread.
    if (address.hostEnd - address.hostBegin > kMaxDnsNameBytes) {
        return true;
    }
    const std::string pageHost = NormalizeHost(request.pageHost);
    Request plain = request;
    plain.url = address.text;
    plain.pageHost = pageHost;
    const std::string lowerUrl = LowerCopy(address.text);
    const Verdict v = verdict(plain, lowerUrl, address.hostBegin, address.hostEnd, false);
    if (v.important) {
        return true;
    }
    if (!v.blocked || v.allowed) {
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
        if (verdict(page, lowerPage, pageAddress.hostBegin, pageAddress.hostEnd, true).allowed) {
            return false;
        }
    }
    return true;
}

MemoryUse FilterSet::memoryUse() const {
    MemoryUse use;
    use.rules = HeapBlock(rules_.capacity() * sizeof(Rule));
    use.patterns = HeapBlock(patterns_.capacity() + 1);
    use.domains = HeapBlock(domainSets_.capacity() * sizeof(DomainSet)) +
                  HeapBlock(domainRules_.capacity() * sizeof(std::uint32_t)) +
                  HeapBlock(domainEnds_.capacity() * sizeof(std::uint32_t)) +
                  HeapBlock(domainLists_.capacity() * sizeof(std::uint32_t)) +
                  HeapBlock(domainText_.capacity() + 1);
    use.hosts = index_.hostBytes();
    use.tokens = index_.tokenBytes();
    use.regex = regex_.memoryBytes();
    return use;
}

} // namespace melvaro::filter
