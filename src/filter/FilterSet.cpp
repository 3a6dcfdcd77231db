/*
 * Decides whether a request is blocked by matching its address against ad-block style filter
 * lists. add cuts a list into lines, and addLine turns each usable line into a Rule whose pattern
 * lies in one shared string, queueing its number for the block or the allow index. finish files
 * the queued rules under a host, a token or the generic chain; it must follow the last add, as
 * blocks answers false until then. blocks tries only the generic rules and those filed under parts
 * of the address, and a matching allow rule outweighs a block rule.
 */
#include "filter/FilterSet.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace melvaro::filter {

namespace {

// Marks the end of a rule chain, a rule without a domain set and, in index, a rule for which no
// token was found.
constexpr std::uint32_t kNone = 0xffffffffU;

// Bits, so that a rule for either party carries both and one "&" tests a request.
constexpr std::uint8_t kFirstParty = 1;
constexpr std::uint8_t kThirdParty = 2;

constexpr std::uint8_t kStartAnchor = 1; // "|" before the pattern: the address starts here
constexpr std::uint8_t kHostAnchor = 2;  // "||": at the start of a label of the host
constexpr std::uint8_t kEndAnchor = 4;   // "|" after the pattern: the address ends here
constexpr std::uint8_t kMatchCase = 8;

constexpr std::uint16_t kAllTypes = 0x0fff;
constexpr std::uint16_t kDocument = std::uint16_t(ResourceType::Document);
// A rule that names no type applies to every request but the page itself.
constexpr std::uint16_t kDefaultTypes = kAllTypes & ~kDocument;

// Upper case is missing on purpose: patterns and addresses are lowered before they are cut into
// tokens. The same test must serve both sides, or a rule would be filed under a run the address
// never yields.
bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%';
}

// "^" stands for any character but a letter, a digit and "_-.%".
bool isSeparator(char c) {
    // Bytes from 0x80 up are parts of non-ASCII characters in UTF-8 and count as letters. No token
    // character may be a separator, since "^" is taken as the sure end of a token.
    const auto u = static_cast<unsigned char>(c);
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-' || c == '.' || c == '%' || u >= 0x80);
}

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Changes ASCII letters only and keeps the length, so positions found in the lowered address also
// fit the original one.
std::string lowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = lower(c);
    }
    return out;
}

// The token tables hold this number instead of the text. Two tokens with the same hash merely
// share a chain, because ruleMatches still tests the whole pattern.
std::uint64_t tokenHash(std::string_view token) {
    std::uint64_t h = 14695981039346656037ULL;
    for (char c : token) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    // The "\r" goes too, so lists with Windows line ends give the same rules.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

bool isElementHiding(std::string_view line) {
    // The marker can follow a list of domains, as in "example.com##.ad", so the whole line is
    // searched and not just its start.
    for (std::string_view marker : {"##", "#@#", "#?#", "#$#", "#%#", "#@$#", "#@?#", "#@%#"}) {
        if (line.find(marker) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A line that is nothing but a host name, as in host lists: the host and
// its subdomains.
bool isPlainHost(std::string_view line) {
    // "example.com" passes; "localhost" has no dot, and "example.com^" ends in a character no host
    // has.
    if (line.empty() || line.find('.') == std::string_view::npos ||
        !isTokenChar(lower(line.front())) || !isTokenChar(lower(line.back()))) {
        return false;
    }
    return std::all_of(line.begin(), line.end(), [](char c) { return isHostChar(lower(c)); });
}

std::uint16_t typeOf(std::string_view name) {
    struct Name {
        std::string_view name;
        ResourceType type;
    };
    static constexpr std::array<Name, 17> kNames{{
        {"document", ResourceType::Document},
        {"doc", ResourceType::Document},
        {"subdocument", ResourceType::Subdocument},
        {"frame", ResourceType::Subdocument},
        {"script", ResourceType::Script},
        {"image", ResourceType::Image},
        {"stylesheet", ResourceType::Stylesheet},
        {"css", ResourceType::Stylesheet},
        {"object", ResourceType::Object},
        {"xmlhttprequest", ResourceType::XmlHttpRequest},
        {"xhr", ResourceType::XmlHttpRequest},
        {"media", ResourceType::Media},
        {"font", ResourceType::Font},
        {"websocket", ResourceType::WebSocket},
        {"ping", ResourceType::Ping},
        {"beacon", ResourceType::Ping},
        {"other", ResourceType::Other},
    }};
    for (const Name& n : kNames) {
        if (n.name == name) {
            return std::uint16_t(n.type);
        }
    }
    // No type has an empty bit set, so parseOptions reads zero as an unknown name.
    return 0;
}

// Options of one rule; false when one of them is beyond this matcher.
struct Options {
    // Both masks at zero mean that the rule named no type; addLine then falls back to
    // kDefaultTypes.
    std::uint16_t included = 0;
    std::uint16_t excluded = 0;
    std::uint8_t party = kFirstParty | kThirdParty;
    bool matchCase = false;
    bool elementHiding = false; // an exception that only concerns page styling
    std::vector<std::string> include;
    std::vector<std::string> exclude;
};

// Splits "example.com|~shop.example.com" into one included and one excluded domain, stored in
// lower case.
bool parseDomains(std::string_view list, Options& o) {
    while (!list.empty()) {
        const std::size_t bar = list.find('|');
        std::string_view d = list.substr(0, bar);
        list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
        const bool negated = !d.empty() && d.front() == '~';
        if (negated) {
            d.remove_prefix(1);
        }
        // Entity names ("example.*") and regular expressions are not followed.
        if (d.empty() || d.find_first_of("*/") != std::string_view::npos) {
            // One name that cannot be followed refuses the whole rule. Leaving out just that name
            // could empty the include list, and the rule would then apply on every page.
            return false;
        }
        (negated ? o.exclude : o.include).push_back(lowerCopy(d));
    }
    return true;
}

// Reads the comma-separated part after "$". On false addLine drops the rule, since applying it
// without the option it asked for would change its meaning.
bool parseOptions(std::string_view text, Options& o) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view opt = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const bool negated = !opt.empty() && opt.front() == '~';
        const std::string_view name = negated ? opt.substr(1) : opt;
        if (name == "third-party" || name == "3p") {
            // The negated form names the opposite party: "~third-party" is the same as
            // "first-party".
            o.party = negated ? kFirstParty : kThirdParty;
        } else if (name == "first-party" || name == "1p") {
            o.party = negated ? kThirdParty : kFirstParty;
        } else if (name.starts_with("domain=") || name.starts_with("from=")) {
            if (negated || !parseDomains(name.substr(name.find('=') + 1), o)) {
                return false;
            }
        } else if (name == "match-case") {
            o.matchCase = true;
        } else if (name == "all" && !negated) {
            // Unlike a rule that names no type, this one takes in the page itself.
            o.included = kAllTypes;
        } else if (name == "elemhide" || name == "ehide" || name == "generichide" ||
                   name == "ghide" || name == "specifichide" || name == "shide") {
            o.elementHiding = true;
        } else if (const std::uint16_t t = typeOf(name); t != 0) {
            (negated ? o.excluded : o.included) |= t;
        } else {
            // popup, redirect=, csp=, removeparam=, badfilter, important and
            // the like: a request filter cannot do what they ask.
            return false;
        }
    }
    return true;
}

// Does seg (literal characters and "^", no "*") match url at pos? The end of
// the match, or npos. A "^" at the end of the address matches nothing.
std::size_t matchAt(std::string_view seg, std::string_view url, std::size_t pos) {
    for (std::size_t i = 0; i < seg.size(); ++i) {
        if (pos >= url.size()) {
            for (; i < seg.size(); ++i) {
                if (seg[i] != '^') {
                    return std::string_view::npos;
                }
            }
            return url.size();
        }
        const char c = url[pos];
        if (seg[i] == '^' ? !isSeparator(c) : seg[i] != c) {
            return std::string_view::npos;
        }
        ++pos;
    }
    return pos;
}

// Matches pat ("*"-separated segments, each looked for from pos onwards).
bool matchRest(std::string_view pat, std::string_view url, std::size_t pos, bool endAnchor) {
    // Each round takes one segment off pat and moves pos behind its match, so segments match in
    // order and never overlap.
    for (;;) {
        if (pat.empty()) {
            return !endAnchor || pos == url.size();
        }
        if (pat.front() == '*') {
            pat.remove_prefix(1);
            if (pat.empty()) {
                return true; // a trailing "*" takes the rest
            }
            continue;
        }
        const std::size_t star = pat.find('*');
        const std::string_view seg = pat.substr(0, star);
        pat = star == std::string_view::npos ? std::string_view() : pat.substr(star);
        if (pat.empty() && endAnchor) {
            // The last segment ends where the address ends.
            const std::size_t from = url.size() >= seg.size() ? url.size() - seg.size() : 0;
            // from is the earliest start at which the segment can reach the end, and pos keeps it
            // clear of text already matched. Later starts matter for a final "^": with "ads^" on
            // an address ending in "/ads", the start four from the end fails and the one three
            // from the end succeeds.
            for (std::size_t start = std::max(from, pos); start <= url.size(); ++start) {
                if (matchAt(seg, url, start) == url.size()) {
                    return true;
                }
            }
            return false;
        }
        // The leftmost match leaves the most room for what follows.
        std::size_t end = std::string_view::npos;
        for (std::size_t start = pos; start <= url.size(); ++start) {
            // Jumps to the next place where the first character occurs. "^" stands for many
            // characters, so there each position is tried. The segment is not empty here, as pat
            // was not empty and did not begin with "*".
            if (seg.front() != '^') {
                start = url.find(seg.front(), start);
                if (start == std::string_view::npos) {
                    return false;
                }
            }
            end = matchAt(seg, url, start);
            if (end != std::string_view::npos) {
                break;
            }
        }
        if (end == std::string_view::npos) {
            return false;
        }
        pos = end;
    }
}

// Applies the anchors and leaves unanchored text to matchRest. hostBegin and hostEnd must be
// positions in url.
bool matchPattern(std::string_view pat, std::uint8_t flags, std::string_view url,
                  std::size_t hostBegin, std::size_t hostEnd) {
    const bool endAnchor = (flags & kEndAnchor) != 0;
    if ((flags & (kStartAnchor | kHostAnchor)) == 0) {
        return matchRest(pat, url, 0, endAnchor);
    }
    const std::size_t star = pat.find('*');
    const std::string_view first = pat.substr(0, star);
    const std::string_view rest =
        star == std::string_view::npos ? std::string_view() : pat.substr(star);
    const auto tryAt = [&](std::size_t start) {
        const std::size_t end = matchAt(first, url, start);
        if (end == std::string_view::npos) {
            return false;
        }
        if (rest.empty()) {
            return !endAnchor || end == url.size();
        }
        return matchRest(rest, url, end, endAnchor);
    };
    if ((flags & kStartAnchor) != 0) {
        return tryAt(0);
    }
    for (std::size_t p = hostBegin; p < hostEnd; ++p) {
        if ((p == hostBegin || url[p - 1] == '.') && tryAt(p)) {
            return true;
        }
    }
    return false;
}

// The dot test keeps "myexample.com" from passing as a subdomain of "example.com", while
// "shop.example.com" does pass.
bool domainMatches(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

// Where the host is in an address: after "//" (and any user info) up to the
// port, path, query or fragment.
void findHost(std::string_view url, std::size_t& begin, std::size_t& end) {
    const std::size_t scheme = url.find("://");
    begin = scheme == std::string_view::npos ? 0 : scheme + 3;
    end = url.find_first_of(":/?#", begin);
    if (end == std::string_view::npos) {
        end = url.size();
    }
    const std::size_t at = url.substr(begin, end - begin).rfind('@');
    if (at != std::string_view::npos) {
        begin += at + 1;
    }
}

// The tokens of a pattern that must stand whole in a matching address:
// runs of token characters bounded by a separator, "^" or an anchor, never
// by "*" or an open end (where the address's run could be longer).
template <typename F> void forEachPatternToken(std::string_view pat, std::uint8_t flags, F f) {
    // For "||example.com/ads" the pattern is "example.com/ads" with a host anchor: "example" and
    // "com" are handed on, but "ads" is not, as the address may go on with "adserver". The pattern
    // must be in lower case.
    std::size_t i = 0;
    while (i < pat.size()) {
        if (!isTokenChar(pat[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < pat.size() && isTokenChar(pat[j])) {
            ++j;
        }
        const bool openStart =
            i == 0 ? (flags & (kStartAnchor | kHostAnchor)) == 0 : pat[i - 1] == '*';
        const bool openEnd = j == pat.size() ? (flags & kEndAnchor) == 0 : pat[j] == '*';
        if (!openStart && !openEnd) {
            f(pat.substr(i, j - i));
        }
        i = j;
    }
}

} // namespace

// Can be called for several lists in turn, as rules only accumulate; a last line without a line
// break counts as well.
void FilterSet::add(std::string_view listText) {
    while (!listText.empty()) {
        const std::size_t nl = listText.find('\n');
        addLine(trim(listText.substr(0, nl)));
        listText = nl == std::string_view::npos ? std::string_view() : listText.substr(nl + 1);
    }
}

void FilterSet::addLine(std::string_view line) {
    if (line.empty() || line.front() == '!' || line.front() == '[') {
        return; // comments and the list's header
    }
    // Tested before the "#" comment below, since a styling rule for all pages, such as "##.ad",
    // starts with "#" too and must be counted.
    if (isElementHiding(line)) {
        ++stats_.elementHiding;
        return;
    }
    if (line.front() == '#') {
        return; // a host list's comment
    }
    const bool exception = line.starts_with("@@");
    if (exception) {
        line.remove_prefix(2);
    }
    Options o;
    std::string_view pat = line;
    // The last "$" starts the options, so a pattern may hold one itself: "/a$b$script" has the
    // pattern "/a$b".
    if (const std::size_t dollar = line.rfind('$'); dollar != std::string_view::npos) {
        pat = line.substr(0, dollar);
        if (!parseOptions(line.substr(dollar + 1), o)) {
            ++stats_.unsupported;
            return;
        }
    }
    if (o.elementHiding) {
        ++stats_.elementHiding;
        return;
    }
    if (o.included == 0 && o.excluded == 0 && o.include.empty() && o.exclude.empty() &&
        o.party == (kFirstParty | kThirdParty) && isPlainHost(pat) && line == pat) {
        // host lists: "example.com" stands for "||example.com^"
        o = Options{};
        Rule rule;
        rule.flags = kHostAnchor;
        // Unlike an ordinary rule without types, a listed host also blocks the page itself.
        rule.types = kDefaultTypes | kDocument;
        rule.party = kFirstParty | kThirdParty;
        rule.domains = kNone;
        rule.patternOffset = std::uint32_t(patterns_.size());
        patterns_ += lowerCopy(pat);
        patterns_ += '^';
        // The added "^" counts: "example.com" is stored with length 12.
        rule.patternLength = std::uint32_t(pat.size() + 1);
        (exception ? allow_ : block_).pending.push_back(std::uint32_t(rules_.size()));
        rules_.push_back(rule);
        ++(exception ? stats_.exceptionRules : stats_.blockRules);
        return;
    }
    // Regular expressions are beyond this matcher.
    if (pat.size() > 2 && pat.front() == '/' && pat.back() == '/') {
        ++stats_.unsupported;
        return;
    }
    Rule rule;
    // The double bar must be tried first, or it would be taken for a start anchor followed by a
    // stray "|".
    if (pat.starts_with("||")) {
        rule.flags |= kHostAnchor;
        pat.remove_prefix(2);
    } else if (pat.starts_with("|")) {
        rule.flags |= kStartAnchor;
        pat.remove_prefix(1);
    }
    if (pat.ends_with("|")) {
        rule.flags |= kEndAnchor;
        pat.remove_suffix(1);
    }
    if (pat.find('|') != std::string_view::npos) {
        ++stats_.unsupported;
        return;
    }
    // Stars at either end only undo the anchor there.
    while (pat.starts_with("*")) {
        pat.remove_prefix(1);
        rule.flags &= std::uint8_t(~(kStartAnchor | kHostAnchor));
    }
    while (pat.ends_with("*")) {
        pat.remove_suffix(1);
        rule.flags &= std::uint8_t(~kEndAnchor);
    }
    // A rule without match-case is compared with the lowered address, so its pattern must be lower
    // case as well.
    std::string stored = o.matchCase ? std::string(pat) : lowerCopy(pat);
    // "**" is "*".
    stored.erase(std::unique(stored.begin(), stored.end(),
                             [](char a, char b) { return a == '*' && b == '*'; }),
                 stored.end());
    if (o.matchCase) {
        rule.flags |= kMatchCase;
    }
    std::uint16_t types = o.included != 0 ? o.included : kDefaultTypes;
    if (o.included == 0 && o.excluded != 0) {
        types = kDefaultTypes;
    }
    // "~image" alone leaves the default types without images. "script,~script" leaves nothing, and
    // such a rule could never match.
    types &= std::uint16_t(~o.excluded);
    if (types == 0) {
        ++stats_.unsupported;
        return;
    }
    rule.types = types;
    rule.party = o.party;
    rule.domains = kNone;
    if (!o.include.empty() || !o.exclude.empty()) {
        rule.domains = std::uint32_t(domainSets_.size());
        domainSets_.push_back({std::move(o.include), std::move(o.exclude)});
    }
    rule.patternOffset = std::uint32_t(patterns_.size());
    rule.patternLength = std::uint32_t(stored.size());
    patterns_ += stored;
    (exception ? allow_ : block_).pending.push_back(std::uint32_t(rules_.size()));
    // The number queued just above is the place the rule takes here, so the two steps must stay
    // together and in this order.
    rules_.push_back(rule);
    ++(exception ? stats_.exceptionRules : stats_.blockRules);
}

// Runs once. Rules added afterwards would stay queued and never be tried, and growing patterns_
// could move the text that the host table's views point into.
void FilterSet::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    block_.generic = kNone;
    allow_.generic = kNone;
    // The host table keeps views into the patterns: no reallocation after this.
    patterns_.shrink_to_fit();
    // How many rules could be filed under each token: each rule goes under
    // its rarest one, so few rules share a token.
    std::unordered_map<std::uint64_t, std::uint32_t> counts;
    for (const Rule& rule : rules_) {
        // Match-case rules are lowered here too, because matches looks tokens up in the lowered
        // address.
        const std::string key = lowerCopy(pattern(rule));
        forEachPatternToken(key, rule.flags,
                            [&](std::string_view token) { ++counts[tokenHash(token)]; });
    }
    for (Index* idx : {&block_, &allow_}) {
        for (const std::uint32_t id : idx->pending) {
            index(*idx, id, counts);
        }
        idx->pending.clear();
        idx->pending.shrink_to_fit();
    }
    rules_.shrink_to_fit();
}

// Files a rule where matches is sure to meet it if its pattern fits: under its host, else under
// its rarest token, else in the generic chain. Being found here proves nothing yet; ruleMatches
// decides.
void FilterSet::index(Index& idx, std::uint32_t ruleId,
                      const std::unordered_map<std::uint64_t, std::uint32_t>& tokenCounts) {
    Rule& rule = rules_[ruleId];
    const std::string_view pat = pattern(rule);
    // "||host^", "||host/...": filed under the whole host.
    if ((rule.flags & kHostAnchor) != 0 && (rule.flags & kMatchCase) == 0) {
        std::size_t n = 0;
        while (n < pat.size() && isHostChar(pat[n])) {
            ++n;
        }
        // Only a host that ends inside the pattern can serve as key. "||ads.ex" also fits
        // "ads.example.com", so it goes on to the tokens. Match-case rules skip this branch
        // because their text may hold capitals, while hosts are looked up in lower case.
        if (n > 0 && n < pat.size() && (pat[n] == '^' || pat[n] == '/')) {
            auto [it, added] = idx.hosts.try_emplace(pat.substr(0, n), ruleId);
            // Puts the rule at the head of its chain: if rule 3 and then rule 7 share a host, the
            // table holds 7, whose next is 3, whose next is kNone.
            rule.next = added ? kNone : it->second;
            it->second = ruleId;
            return;
        }
    }
    const std::string key = lowerCopy(pat);
    std::uint64_t best = 0;
    std::uint32_t bestCount = kNone;
    std::size_t bestLength = 0;
    forEachPatternToken(key, rule.flags, [&](std::string_view token) {
        const std::uint64_t h = tokenHash(token);
        const auto it = tokenCounts.find(h);
        const std::uint32_t count = it == tokenCounts.end() ? 0 : it->second;
        // On equal counts the longer token wins. For "/banner/ad.js" the choice is between
        // "banner" and "ad", as "js" has an open end; if "banner" occurs 3 times and "ad" 40
        // times, "banner" is taken.
        if (count < bestCount || (count == bestCount && token.size() > bestLength)) {
            best = h;
            bestCount = count;
            bestLength = token.size();
        }
    });
    // A pattern such as "ads" has no token with closed ends, so it must be tried on each request
    // that no earlier chain has settled.
    if (bestCount == kNone) {
        ++stats_.everyRequest;
        rule.next = idx.generic;
        idx.generic = ruleId;
        return;
    }
    auto [it, added] = idx.tokens.try_emplace(best, ruleId);
    rule.next = added ? kNone : it->second;
    it->second = ruleId;
}

bool FilterSet::ruleMatches(const Rule& rule, const Request& request, std::string_view lowerUrl,
                            std::size_t hostBegin, std::size_t hostEnd) const {
    // The cheap bit tests come first and spare the domain and pattern work.
    if ((rule.types & std::uint16_t(request.type)) == 0 ||
        (rule.party & (request.thirdParty ? kThirdParty : kFirstParty)) == 0) {
        return false;
    }
    if (rule.domains != kNone) {
        const DomainSet& set = domainSets_[rule.domains];
        for (const std::string& d : set.exclude) {
            if (domainMatches(request.pageHost, d)) {
                return false;
            }
        }
        if (!set.include.empty() &&
            std::none_of(set.include.begin(), set.include.end(), [&](const std::string& d) {
                return domainMatches(request.pageHost, d);
            })) {
            return false;
        }
    }
    // hostBegin and hostEnd were found in the lowered address and hold for the original as well,
    // since lowering moves nothing.
    const std::string_view url = (rule.flags & kMatchCase) != 0 ? request.url : lowerUrl;
    return matchPattern(pattern(rule), rule.flags, url, hostBegin, hostEnd);
}

// Tells whether any rule of one index fits. The order of host, token and generic chains affects
// only the speed, as the first match ends the search.
bool FilterSet::matches(const Index& idx, const Request& request, std::string_view lowerUrl,
                        std::size_t hostBegin, std::size_t hostEnd) const {
    const auto chain = [&](std::uint32_t id) {
        for (; id != kNone; id = rules_[id].next) {
            if (ruleMatches(rules_[id], request, lowerUrl, hostBegin, hostEnd)) {
                return true;
            }
        }
        return false;
    };
    if (!idx.hosts.empty()) {
        std::string_view host = lowerUrl.substr(hostBegin, hostEnd - hostBegin);
        // Looks up the host and then each parent: "ads.example.com", "example.com", "com". This is
        // how a rule for a domain reaches its subdomains.
        while (!host.empty()) {
            if (const auto it = idx.hosts.find(host); it != idx.hosts.end() && chain(it->second)) {
                return true;
            }
            const std::size_t dot = host.find('.');
            host = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
        }
    }
    if (!idx.tokens.empty()) {
        std::size_t i = 0;
        while (i < lowerUrl.size()) {
            if (!isTokenChar(lowerUrl[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < lowerUrl.size() && isTokenChar(lowerUrl[j])) {
                ++j;
            }
            const auto it = idx.tokens.find(tokenHash(lowerUrl.substr(i, j - i)));
            if (it != idx.tokens.end() && chain(it->second)) {
                return true;
            }
            i = j;
        }
    }
    return chain(idx.generic);
}

bool FilterSet::blocks(const Request& request) const {
    if (!finished_) {
        return false;
    }
    std::string lowerUrl = lowerCopy(request.url);
    std::size_t hostBegin = 0;
    std::size_t hostEnd = 0;
    findHost(lowerUrl, hostBegin, hostEnd);
    // Exceptions are looked at only once a block rule has matched, so an address that no block
    // rule fits costs one search.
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
        const std::string lowerPage = lowerCopy(request.pageUrl);
        findHost(lowerPage, hostBegin, hostEnd);
        if (matches(allow_, page, lowerPage, hostBegin, hostEnd)) {
            return false;
        }
    }
    return true;
}

// An estimate from container sizes, without the allocator's own overhead.
std::size_t FilterSet::memoryBytes() const {
    // A node of an unordered_map holds its value and the next pointer, with
    // the cached hash for string keys; the buckets are one pointer each.
    const auto mapBytes = [](const auto& map, std::size_t nodeBytes) {
        return map.size() * nodeBytes + map.bucket_count() * sizeof(void*);
    };
    std::size_t bytes = patterns_.capacity() + rules_.capacity() * sizeof(Rule) +
                        domainSets_.capacity() * sizeof(DomainSet);
    for (const DomainSet& set : domainSets_) {
        for (const auto* list : {&set.include, &set.exclude}) {
            bytes += list->capacity() * sizeof(std::string);
            for (const std::string& d : *list) {
                // Strings of up to 15 characters are taken to lie inside the std::string object,
                // as in libstdc++; a longer one adds its capacity and a terminator on the heap.
                bytes += d.size() > 15 ? d.capacity() + 1 : 0;
            }
        }
    }
    for (const Index* idx : {&block_, &allow_}) {
        // On a 64-bit build this makes 8 + 16 + 4 + 8 + 4 = 40 bytes for a host node, and the line
        // for tokens 8 + 8 + 8 = 24.
        bytes += mapBytes(idx->hosts, sizeof(void*) + sizeof(std::string_view) +
                                          sizeof(std::uint32_t) + sizeof(std::size_t) + 4);
        bytes += mapBytes(idx->tokens, sizeof(void*) + sizeof(std::uint64_t) + 8);
    }
    return bytes;
}

std::string_view SiteOf(std::string_view host) {
    // Cutting an IP address to its last parts would put unrelated machines into one site, so it
    // stays whole.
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
    // Under a two-letter top domain these names are shared by many owners, so one more label is
    // kept. The test that second is above zero keeps second - 1 from wrapping round.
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
