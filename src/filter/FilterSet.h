#pragma once

#include "filter/Address.h"
#include "filter/FilterSetRegex.h"
#include "filter/RuleIndex.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace melvaro::filter {

// The longest name DNS carries, dots included: a request to a longer host
// is refused before any rule is tried.
inline constexpr std::size_t kMaxDnsNameBytes = 253;

// What a request loads, as the rules' type options name it.
enum class ResourceType : std::uint16_t {
    Document = 1U << 0, // a page's main frame
    Subdocument = 1U << 1,
    Script = 1U << 2,
    Image = 1U << 3,
    Stylesheet = 1U << 4,
    Object = 1U << 5,
    XmlHttpRequest = 1U << 6,
    Media = 1U << 7,
    Font = 1U << 8,
    WebSocket = 1U << 9,
    Ping = 1U << 10,
    Other = 1U << 11,
};

// One network request as the rules see it.
struct Request {
    std::string_view url;      // the whole address as sent (scheme, host, path, query)
    std::string_view pageUrl;  // the address of the page's main frame (the first party)
    std::string_view pageHost; // that page's host, in any form (see NormalizeHost)
    ResourceType type = ResourceType::Other;
    bool thirdParty = false; // the request goes to another site than the page's
};

// What compiling the lists met.
struct FilterStats {
    std::size_t blockRules = 0;
    std::size_t exceptionRules = 0;
    std::size_t elementHiding = 0; // skipped: page styling, not requests
    std::size_t unsupported = 0;   // skipped: syntax or options this matcher does not know
    std::size_t everyRequest = 0;  // compiled rules with no host or token: tried on every request
    std::size_t important = 0;     // blocking rules no exception spares
    std::size_t regex = 0;         // rules with a regular expression, run by RE2
    std::size_t cancelled = 0;     // rules a "$badfilter" line cancelled
    std::map<std::string, std::size_t> skippedBy; // the unsupported ones, by what they ask
};

// Heap bytes of a compiled set, by part (estimates from the containers'
// sizes, each block as malloc rounds it).
struct MemoryUse {
    std::size_t rules = 0;    // the rule records
    std::size_t patterns = 0; // their pattern texts
    std::size_t domains = 0;  // "domain=" lists
    std::size_t hosts = 0;    // the table of rules filed under a host
    std::size_t tokens = 0;   // the table of rules filed under a token, and its bit filter
    std::size_t regex = 0;    // RE2's automata
    std::size_t total() const { return rules + patterns + domains + hosts + tokens + regex; }
};

// Network rules of the address-pattern list syntax ("||host^", "|" anchors,
// "*", "^", "/regular expressions/", type and party options, "domain="
// with entities ("name.*"), "@@" exceptions, "$important", "$badfilter";
// "$redirect=" blocks, as we carry no resources to redirect to), compiled
// for fast matching: rules anchored at a whole host sit in a host table
// looked up with each suffix of the request's host, the others under the
// rarest token of their pattern, so a request meets only the few rules that
// can match it. A rule this matcher cannot follow exactly is skipped (and
// counted), never matched approximately. Matching is const and reads
// nothing shared, so any number of threads may match at once.
class FilterSet {
public:
    // Adds the rules of one list (the text of a list file). Call finish()
    // once every list is in, before the first match.
    void add(std::string_view listText);
    void finish();

    bool blocks(const Request& request) const;

    const FilterStats& stats() const { return stats_; }
    // Heap bytes of the compiled rules (an estimate from the containers' sizes).
    std::size_t memoryBytes() const { return memoryUse().total(); }
    MemoryUse memoryUse() const;

private:
    // A rule's "domain=" lists: a range of domain numbers in domainLists_,
    // the included ones first. Rules with the same lists share the range.
    struct DomainSet {
        std::uint32_t first = 0;
        std::uint32_t include = 0;
        std::uint32_t exclude = 0;
    };

    enum Kind { kBlock, kAllow, kImportant };
    // What kinds of rule match a request; exceptions are looked for only
    // once a blocking rule matched, or when only they are asked for.
    struct Verdict {
        bool blocked = false;
        bool allowed = false;
        bool important = false;
    };

    void addLine(std::string_view line);
    void skip(std::string_view reason);
    Verdict verdict(const Request& request, std::string_view lowerUrl, std::size_t hostBegin,
                    std::size_t hostEnd, bool exceptionsOnly) const;
    static bool typesMatch(const Rule& rule, const Request& request);
    bool domainsMatch(const Rule& rule, const Request& request) const;

    std::string patterns_; // every rule's pattern, one after another
    std::vector<Rule> rules_;
    DomainSet internDomains(const std::vector<std::string>& include,
                            const std::vector<std::string>& exclude);
    std::string_view domainText(std::uint32_t domain) const;

    std::string domainText_;                 // every domain of the lists once
    std::vector<std::uint32_t> domainEnds_;  // where each domain's text ends there
    std::vector<std::uint32_t> domainLists_; // domain numbers
    std::vector<DomainSet> domainSets_;      // one for each rule with domain lists
    std::vector<std::uint32_t> domainRules_; // those rules, in order
    // Until finish(): each domain's number, each range of lists by its numbers.
    std::unordered_map<std::string, std::uint32_t> domainNumbers_;
    std::unordered_map<std::string, DomainSet> sharedLists_;
    RuleIndex index_; // every kind of rule: one pass over the address finds them all
    RegexRules regex_;
    std::vector<std::uint64_t> identities_;        // each rule's, until finish()
    std::unordered_set<std::uint64_t> badfilters_; // identities "$badfilter" cancels
    FilterStats stats_;
    bool finished_ = false;
};

} // namespace melvaro::filter
