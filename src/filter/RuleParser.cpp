#include "filter/RuleParser.h"

#include "filter/Pattern.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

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

// Options of one rule.
struct Options {
    std::uint16_t included = 0;
    std::uint16_t excluded = 0;
    std::uint8_t party = kAnyParty;
    bool matchCase = false;
    bool elementHiding = false; // an exception that only concerns page styling
    bool important = false;
    bool redirect = false; // "redirect=", "redirect-rule=": we carry no resources, so block
    bool popup = false;
    bool badfilter = false;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
};

// "name.*": an entity, the name under every public suffix.
bool isEntity(std::string_view d) {
    return d.size() > 2 && d.ends_with(".*") &&
           d.substr(0, d.size() - 2).find_first_of("*/") == std::string_view::npos;
}

bool parseDomains(std::string_view list, Options& o) {
    while (!list.empty()) {
        const std::size_t bar = list.find('|');
        std::string_view d = list.substr(0, bar);
        list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
        const bool negated = !d.empty() && d.front() == '~';
        if (negated) {
            d.remove_prefix(1);
        }
        // Regular expressions as domains are not followed.
        if (d.empty() || (d.find_first_of("*/") != std::string_view::npos && !isEntity(d))) {
            return false;
        }
        (negated ? o.exclude : o.include).push_back(LowerCopy(d));
    }
    return true;
}

// Reads the options; the name of the first one beyond this matcher, or
// nothing when all are followed.
std::string_view parseOptions(std::string_view text, Options& o) {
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
                return "domain";
            }
        } else if (name == "match-case") {
            o.matchCase = true;
        } else if (name == "all" && !negated) {
            o.included = kAllTypes;
        } else if (name == "important" && !negated) {
            o.important = true;
        } else if (name == "badfilter" && !negated) {
            o.badfilter = true;
        } else if (name == "popup") {
            o.popup = !negated; // "~popup" leaves the other types as they are
        } else if (!negated &&
                   (name.starts_with("redirect=") || name.starts_with("redirect-rule="))) {
            o.redirect = true;
        } else if (name == "elemhide" || name == "ehide" || name == "generichide" ||
                   name == "ghide" || name == "specifichide" || name == "shide") {
            o.elementHiding = true;
        } else if (const std::uint16_t t = typeOf(name); t != 0) {
            (negated ? o.excluded : o.included) |= t;
        } else {
            // csp=, removeparam=, header= and the like: a request filter
            // cannot do what they ask.
            const std::string_view bare = name.substr(0, name.find('='));
            return bare.empty() ? std::string_view("empty option") : bare;
        }
    }
    return {};
}

// The rule's text for "$badfilter": pattern and options, the options sorted
// (their order does not change the rule), "badfilter" left out.
std::uint64_t identityOf(bool exception, std::string_view pattern, std::string_view options) {
    std::vector<std::string> opts;
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        const std::string opt = LowerCopy(TrimLine(options.substr(0, comma)));
        options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
        if (opt != "badfilter") {
            opts.push_back(opt);
        }
    }
    std::sort(opts.begin(), opts.end());
    std::string text = exception ? "@@" : "";
    text += pattern;
    for (const std::string& opt : opts) {
        text += '$';
        text += opt;
    }
    return std::hash<std::string>{}(text);
}

// "||", "|" and "*" at the pattern's ends into flags, then the pattern as
// stored; false when it is beyond this matcher.
bool compilePattern(std::string_view pat, bool matchCase, ParsedLine& rule) {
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
    if (rule.pattern.find('*') != std::string::npos) {
        rule.flags |= kWildcard;
    }
    return true;
}

ParsedLine skipped(ParsedLine::Kind kind, std::string_view reason = {}) {
    ParsedLine line;
    line.kind = kind;
    line.skipReason = reason;
    return line;
}

// Where a rule's options begin ("$"), or npos. A regular expression
// ("/.../", its options after the closing "/") may hold "$" itself.
std::size_t optionsAt(std::string_view line, bool& regex) {
    regex = false;
    if (line.size() > 2 && line.front() == '/') {
        const std::size_t close = line.rfind('/');
        if (close > 1 && (close + 1 == line.size() || line[close + 1] == '$')) {
            regex = true;
            return close + 1 == line.size() ? std::string_view::npos : close + 1;
        }
    }
    return line.rfind('$');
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
    bool regex = false;
    const std::size_t dollar = optionsAt(line, regex);
    const std::string_view pat = line.substr(0, dollar);
    const std::string_view options =
        dollar == std::string_view::npos ? std::string_view() : line.substr(dollar + 1);
    if (const std::string_view reason = parseOptions(options, o); !reason.empty()) {
        return skipped(Kind::Unsupported, reason);
    }
    if (o.elementHiding) {
        return skipped(Kind::ElementHiding);
    }
    rule.identity = identityOf(rule.exception, pat, options);
    if (o.badfilter) {
        rule.badfilter = true;
        return rule;
    }
    // Compiled rules keep a pattern's length in 16 bits; longer is no real rule.
    if (!regex && pat.size() >= kMaxPatternLength) {
        return skipped(Kind::Unsupported, "pattern too long");
    }
    if (dollar == std::string_view::npos && isPlainHost(pat)) {
        // host lists: "example.com" stands for "||example.com^"
        rule.flags = kHostAnchor;
        rule.types = kDefaultTypes | kDocument;
        rule.pattern = LowerCopy(pat) + '^';
        return rule;
    }
    if (regex) {
        if (pat.size() - 2 > kMaxRegexLength) {
            return skipped(Kind::Unsupported, "regular expression too long");
        }
        rule.regex = true;
        rule.pattern = std::string(pat.substr(1, pat.size() - 2));
        rule.flags = o.matchCase ? kMatchCase : 0;
    } else if (!compilePattern(pat, o.matchCase, rule)) {
        return skipped(Kind::Unsupported, "\"|\" inside a pattern");
    }
    if (rule.exception && (o.redirect || o.important)) {
        // An exception to a redirect only stops the redirect, which we
        // never make; "important" means nothing on an exception.
        return skipped(Kind::Unsupported,
                       o.redirect ? "redirect exception" : "important exception");
    }
    rule.important = o.important;
    rule.types = o.included != 0 ? o.included : kDefaultTypes;
    rule.types &= std::uint16_t(~o.excluded);
    if (o.popup && o.included == 0) {
        // Popups alone: the engine does not tell a popup's first request
        // from any other page's, so they cannot be told apart here.
        return skipped(Kind::Unsupported, "popup");
    }
    if (rule.types == 0) {
        return skipped(Kind::Unsupported, "no type left");
    }
    rule.party = o.party;
    rule.include = std::move(o.include);
    rule.exclude = std::move(o.exclude);
    return rule;
}

} // namespace melvaro::filter
