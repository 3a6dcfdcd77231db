#pragma once

#include "filter/FilterSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reading the lines of a filter list into compiled rules.
namespace melvaro::filter {

inline constexpr std::uint8_t kFirstParty = 1;
inline constexpr std::uint8_t kThirdParty = 2;
inline constexpr std::uint8_t kAnyParty = kFirstParty | kThirdParty;

inline constexpr std::uint16_t kAllTypes = 0x0fff;
inline constexpr std::uint16_t kDocument = std::uint16_t(ResourceType::Document);
// A rule that names no type applies to every request but the page itself.
inline constexpr std::uint16_t kDefaultTypes = kAllTypes & ~kDocument;

// One line of a list, read.
struct ParsedLine {
    enum class Kind {
        Comment,       // or empty, or the list's header
        ElementHiding, // page styling, not requests
        Unsupported,   // syntax or options this matcher does not follow exactly
        Rule,
    };
    Kind kind = Kind::Comment;
    bool exception = false; // "@@"
    std::string pattern;    // compiled: anchors in flags, lower case unless kMatchCase
    std::uint8_t flags = 0; // kStartAnchor, kHostAnchor, kEndAnchor, kMatchCase
    std::uint16_t types = 0;
    std::uint8_t party = kAnyParty;
    std::vector<std::string> include; // "domain=": the pages' domains, lower case;
                                      // "name.*" for a name under any public suffix
    std::vector<std::string> exclude; // "domain=~"
    bool important = false;           // "$important": no exception spares what it blocks
    bool regex = false;               // the pattern is a regular expression ("/.../")
    bool badfilter = false;           // not a rule: cancels the rule of the same text
    std::uint64_t identity = 0;       // of the rule's text and options but "badfilter"
    std::string_view skipReason;      // why an unsupported line is skipped
};

// The longest regular expression a rule may have; longer ones are skipped.
inline constexpr std::size_t kMaxRegexLength = 1024;

// Reads one line, its ends already trimmed.
ParsedLine ParseLine(std::string_view line);

// The line without the spaces and tabs around it (and a CR at its end).
std::string_view TrimLine(std::string_view s);

} // namespace melvaro::filter
