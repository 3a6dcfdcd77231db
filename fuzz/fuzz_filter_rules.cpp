// Feeds arbitrary bytes to the filter list compiler and matcher: all lines
// but the last are rules, the last is a request address, matched as every
// type, first and third party, and once more repeated many times over (the
// matcher's repeated-token paths). An exception for everything, added to
// the same rules, never blocks what they do not, and lets every request
// pass unless an "$important" rule holds.
#include "filter/FilterSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace melvaro::filter;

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
                if (spared.blocks(r) && (!blocked || !important)) {
                    __builtin_trap();
                }
            }
        }
    }
    (void)SiteOf(url);
    return 0;
}
