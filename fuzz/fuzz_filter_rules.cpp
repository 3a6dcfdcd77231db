// Feeds arbitrary bytes to the filter list compiler and matcher: all lines
// but the last are rules, the last is a request address, matched as every
// type, first and third party, and once more repeated many times over (the
// matcher's repeated-token paths). An exception for everything, added to
// the same rules, never blocks what they do not, and lets every request
// pass unless an "$important" rule holds. The rules without domains or
// regular expressions are also tried one by one on the whole address (read
// as the set reads it: the host in its plain form), with no index: the
// indexed matcher must reach the same verdict for every host a request can
// carry.
#include "filter/FilterSet.h"
#include "filter/Pattern.h"
#include "filter/RuleParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace melvaro::filter;

namespace {

// The rules every line of which the one-by-one matcher below follows.
struct Plain {
    std::string lines;
    std::vector<ParsedLine> rules;
};

Plain plainRules(std::string_view text) {
    Plain plain;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = TrimLine(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ParsedLine parsed = ParseLine(line);
        if (parsed.kind == ParsedLine::Kind::Rule && !parsed.regex && !parsed.badfilter &&
            parsed.include.empty() && parsed.exclude.empty()) {
            plain.lines.append(line).append("\n");
            plain.rules.push_back(std::move(parsed));
        }
    }
    return plain;
}

// Does a rule of the kind match, tried on the whole address?
bool anyMatches(const Plain& plain, const Request& r, bool exception, bool important) {
    // The host where the set finds it: none in an address whose scheme is
    // not one.
    const Address address = ReadAddress(r.url);
    const std::string lower = LowerCopy(address.text);
    const std::size_t hostBegin = address.hostBegin;
    const std::size_t hostEnd = address.hostEnd;
    for (const ParsedLine& rule : plain.rules) {
        if (rule.exception != exception || (!exception && rule.important != important) ||
            (rule.types & std::uint16_t(r.type)) == 0 ||
            (rule.party & (r.thirdParty ? kThirdParty : kFirstParty)) == 0) {
            continue;
        }
        const std::string_view url =
            (rule.flags & kMatchCase) != 0 ? std::string_view(address.text) : lower;
        if (MatchPattern(rule.pattern, rule.flags, url, hostBegin, hostEnd)) {
            return true;
        }
    }
    return false;
}

// A host a browser can send: letters, digits, "-", "_" and dots, or an IP
// literal. The set's host table and the patterns differ only on hosts with
// separators in them ("a.net!x"), which no request carries.
bool sendableHost(std::string_view url) {
    const Address address = ReadAddress(url);
    const std::string_view host =
        std::string_view(address.text)
            .substr(address.hostBegin, address.hostEnd - address.hostBegin);
    for (const char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '[' || c == ']' || c == ':';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// A host longer than DNS carries is refused unread, whatever the rules.
bool refusedUnread(std::string_view url) {
    const Address address = ReadAddress(url);
    return address.hostEnd - address.hostBegin > kMaxDnsNameBytes;
}

bool oneByOne(const Plain& plain, const Request& asSent) {
    if (refusedUnread(asSent.url)) {
        return true;
    }
    const std::string url = ReadAddress(asSent.url).text;
    const std::string pageUrl = ReadAddress(asSent.pageUrl).text;
    Request r = asSent;
    r.url = url;
    r.pageUrl = pageUrl;
    if (anyMatches(plain, r, false, true)) {
        return true;
    }
    if (!anyMatches(plain, r, false, false) || anyMatches(plain, r, true, false)) {
        return false;
    }
    if (r.type == ResourceType::Document) {
        return true; // a page is spared only by exceptions for itself
    }
    Request page = r;
    page.url = r.pageUrl;
    page.type = ResourceType::Document;
    return !anyMatches(plain, page, true, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.rfind('\n');
    const std::string_view rules = nl == std::string_view::npos ? input : input.substr(0, nl);
    const std::string_view url = nl == std::string_view::npos
                                     ? std::string_view("https://ads.example.net/a.js")
                                     : input.substr(nl + 1);
    FilterSet set;
    set.add(rules);
    set.finish();
    FilterSet spared;
    spared.add(rules);
    spared.add("@@*$all");
    spared.finish();
    // Rules that outrank or cancel exceptions may block despite ours.
    const bool important = rules.find("important") != std::string_view::npos ||
                           rules.find("badfilter") != std::string_view::npos;
    const Plain plain = plainRules(rules);
    FilterSet indexed;
    indexed.add(plain.lines);
    indexed.finish();
    std::string repeated = "https://img.example.net/";
    while (repeated.size() < 4096 && !url.empty()) {
        repeated += url;
    }
    for (const std::string_view address : {url, std::string_view(repeated)}) {
        for (std::uint16_t bit = 1; bit <= std::uint16_t(ResourceType::Other); bit <<= 1) {
            for (const bool third : {false, true}) {
                Request r;
                r.url = address;
                r.pageUrl = "https://music.example.com/player";
                r.pageHost = "music.example.com";
                r.type = ResourceType(bit);
                r.thirdParty = third;
                const bool blocked = set.blocks(r);
                if (spared.blocks(r) && (!blocked || !important) && !refusedUnread(r.url)) {
                    __builtin_trap();
                }
                if (sendableHost(r.url) && indexed.blocks(r) != oneByOne(plain, r)) {
                    __builtin_trap();
                }
            }
        }
    }
    (void)SiteOf(url);
    (void)NormalizeHost(url);
    return 0;
}
