#include "filter/RuleParser.h"

#include "filter/Pattern.h"

#include <algorithm>
#include <array>

namespace melvaro::filter {

namespace {

bool isElementHiding(std::string_view line) {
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
    if (line.empty() || line.find('.') == std::string_view::npos ||
        !IsTokenChar(Lower(line.front())) || !IsTokenChar(Lower(line.back()))) {
        return false;
    }
    return std::all_of(line.begin(), line.end(), [](char c) { return IsHostChar(Lower(c)); });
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
    return 0;
}

// Options of one rule; false when one of them is beyond this matcher.
struct Options {
    std::uint16_t included = 0;
    std::uint16_t excluded = 0;
    std::uint8_t party = kAnyParty;
    bool matchCase = false;
    bool elementHiding = false; // an exception that only concerns page styling
    std::vector<std::string> include;
    std::vector<std::string> exclude;
};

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
            return false;
        }
        (negated ? o.exclude : o.include).push_back(LowerCopy(d));
    }
    return true;
}

bool parseOptions(std::string_view text, Options& o) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view opt = TrimLine(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const bool negated = !opt.empty() && opt.front() == '~';
        const std::string_view name = negated ? opt.substr(1) : opt;
        if (name == "third-party" || name == "3p") {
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

// "||", "|" and "*" at the pattern's ends into flags, then the pattern as
// stored; false when it is beyond this matcher.
bool compilePattern(std::string_view pat, bool matchCase, ParsedLine& rule) {
    // Regular expressions are beyond this matcher.
    if (pat.size() > 2 && pat.front() == '/' && pat.back() == '/') {
        return false;
    }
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
        return false;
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
    rule.pattern = matchCase ? std::string(pat) : LowerCopy(pat);
    // "**" is "*".
    rule.pattern.erase(std::unique(rule.pattern.begin(), rule.pattern.end(),
                                   [](char a, char b) { return a == '*' && b == '*'; }),
                       rule.pattern.end());
    if (matchCase) {
        rule.flags |= kMatchCase;
    }
    return true;
}

ParsedLine skipped(ParsedLine::Kind kind) {
    ParsedLine line;
    line.kind = kind;
    return line;
}

} // namespace

std::string_view TrimLine(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

ParsedLine ParseLine(std::string_view line) {
    using Kind = ParsedLine::Kind;
    if (line.empty() || line.front() == '!' || line.front() == '[') {
        return skipped(Kind::Comment); // comments and the list's header
    }
    if (isElementHiding(line)) {
        return skipped(Kind::ElementHiding);
    }
    if (line.front() == '#') {
        return skipped(Kind::Comment); // a host list's comment
    }
    ParsedLine rule;
    rule.kind = Kind::Rule;
    rule.exception = line.starts_with("@@");
    if (rule.exception) {
        line.remove_prefix(2);
    }
    Options o;
    std::string_view pat = line;
    if (const std::size_t dollar = line.rfind('$'); dollar != std::string_view::npos) {
        pat = line.substr(0, dollar);
        if (!parseOptions(line.substr(dollar + 1), o)) {
            return skipped(Kind::Unsupported);
        }
    }
    if (o.elementHiding) {
        return skipped(Kind::ElementHiding);
    }
    if (line == pat && isPlainHost(pat)) {
        // host lists: "example.com" stands for "||example.com^"
        rule.flags = kHostAnchor;
        rule.types = kDefaultTypes | kDocument;
        rule.pattern = LowerCopy(pat) + '^';
        return rule;
    }
    if (!compilePattern(pat, o.matchCase, rule)) {
        return skipped(Kind::Unsupported);
    }
    rule.types = o.included != 0 ? o.included : kDefaultTypes;
    rule.types &= std::uint16_t(~o.excluded);
    if (rule.types == 0) {
        return skipped(Kind::Unsupported);
    }
    rule.party = o.party;
    rule.include = std::move(o.include);
    rule.exclude = std::move(o.exclude);
    return rule;
}

} // namespace melvaro::filter
