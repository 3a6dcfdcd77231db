// The content filter's lists: how long compiling them takes, how much memory
// the compiled rules hold, and how long one request takes to match, over
// request addresses made to look like a music site's traffic (its own
// scripts, pictures and API calls, CDNs, and ad and tracker hosts taken from
// the lists themselves).
//
// Run: build/default/bench/filter/bench_filter [requests [longest hostile address in KiB]]
#include "filter/FilterSet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace melvaro::filter;
using Clock = std::chrono::steady_clock;

namespace {

// Reads a whole file as bytes. A list that cannot be opened ends the program with status 1, so the
// figures never describe a filter set built from a missing list.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Blocks in use, those malloc maps on their own (the large ones) too.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The clock is steady_clock, so a change of the system time during a measurement does not distort
// the result.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Hosts of ad and tracker rules ("||host^") in a list, for the requests
// that should be blocked.
std::vector<std::string> listedHosts(const std::string& list, std::size_t most) {
    std::vector<std::string> hosts;
    std::istringstream in(list);
    std::string line;
    // Gathers up to 20 times as many hosts as asked for, so that the stride below can spread its
    // picks: for most = 400 it stops after 8000.
    while (std::getline(in, line) && hosts.size() < most * 20) {
        // Takes lines that begin with the two bars and end with the caret, so a rule with options
        // after the caret is passed over. The cut drops those three characters: "||a.com^" has 8,
        // and substr(2, 5) leaves "a.com".
        if (line.rfind("||", 0) == 0 && line.size() > 3 && line.back() == '^') {
            hosts.push_back(line.substr(2, line.size() - 3));
        }
    }
    std::vector<std::string> picked;
    // Every twentieth host, because neighbours in a list tend to look alike. Fewer than most come
    // back when the list runs short.
    for (std::size_t i = 0; i < hosts.size() && picked.size() < most; i += 20) {
        picked.push_back(hosts[i]);
    }
    return picked;
}

// One made-up request. Its strings are built before any timing starts, so making them costs the
// measurement nothing.
struct Made {
    std::string url;
    std::string pageUrl;
    std::string pageHost;
    ResourceType type;
};

std::vector<Made> makeRequests(std::size_t n, const std::vector<std::string>& adHosts) {
    // A fixed seed: the same build with the same lists and count makes the same requests, so two
    // runs can be compared.
    std::mt19937 rng(20240601);
    // Returns a reference into v, without copying. v must hold at least one element, since size()
    // - 1 is the upper bound of the draw; for adHosts this means the lists must yield a host.
    const auto pick = [&rng](const auto& v) -> const auto& {
        return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
    };
    const std::vector<std::string> pages{"y.qq.com",    "music.163.com", "www.kugou.com",
                                         "www.kuwo.cn", "fm.baidu.com",  "douban.fm"};
    // Prefixes put before the page's own host: "img." with "music.163.com" gives
    // "img.music.163.com", and the empty one leaves the page host itself.
    const std::vector<std::string> own{"", "static.", "img.", "api.", "m."};
    const std::vector<std::string> cdns{"cdn.jsdelivr.net",     "ajax.googleapis.com",
                                        "cdnjs.cloudflare.com", "imgcache.qq.com",
                                        "s1.music.126.net",     "p2.music.126.net"};
    const std::vector<std::string> dirs{"js",      "static", "assets", "player", "song",
                                        "api/v1",  "img",    "cover",  "lyric",  "playlist",
                                        "v2/user", "fonts",  "css",    "media",  "album"};
    const std::vector<std::string> files{"app.js",    "vendor.min.js", "main.css",  "logo.png",
                                         "cover.jpg", "play",          "list.json", "font.woff2",
                                         "track.m4a", "index.html",    "search",    "detail"};
    const std::vector<ResourceType> types{ResourceType::Script,         ResourceType::Image,
                                          ResourceType::XmlHttpRequest, ResourceType::Stylesheet,
                                          ResourceType::Subdocument,    ResourceType::Media};
    std::vector<Made> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Made m;
        m.pageHost = pick(pages);
        m.pageUrl = "https://" + m.pageHost + "/";
        // A draw from 0 to 99 decides the kind of host: 0 to 44 the page's own (45 %), 45 to 79 a
        // CDN (35 %), 80 to 99 a listed host (20 %).
        const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
        std::string host;
        if (kind < 45) {
            host = pick(own) + m.pageHost;
        } else if (kind < 80) {
            host = pick(cdns);
        } else {
            host = pick(adHosts); // about one request in five goes to a listed host
        }
        std::string url =
            "https://" + host + "/" + pick(dirs) + "/" + pick(dirs) + "/" + pick(files);
        // One address in three gets a query string, so that longer addresses are matched too.
        if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
            url += "?id=" + std::to_string(rng() % 100000000) + "&t=" + std::to_string(rng()) +
                   "&from=web_player";
        }
        m.url = url;
        m.type = pick(types);
        out.push_back(std::move(m));
    }
    return out;
}

// Addresses made to be slow: repeated words, every token the lists file
// rules under, tiny tokens, one huge token, a host of many labels. Each at
// the sizes given, up to the engine's limit of 2 MB.
std::vector<std::pair<std::string, std::string>> hostileAddresses(const std::string& lists,
                                                                  std::size_t largest) {
    std::vector<std::string>
        words; // the lists' words, each a key of some rule; "_" between them fits few rules
    {
        std::istringstream in(lists);
        std::string line;
        while (std::getline(in, line) && words.size() < 60000) {
            if (line.empty() || line[0] == '!' || line.find('#') != std::string::npos) {
                continue;
            }
            const std::string pat = line.substr(0, line.find('$'));
            std::string word;
            for (char c : pat + '/') {
                if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
                    word += c;
                } else {
                    if (word.size() >= 3) {
                        words.push_back(word);
                    }
                    word.clear();
                }
            }
        }
    }
    const auto repeat = [](const std::string& head, const std::string& unit, std::size_t size) {
        std::string s = head;
        while (s.size() + unit.size() <= size) {
            s += unit;
        }
        return s;
    };
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::size_t size :
         {std::size_t(9) << 10, std::size_t(27) << 10, std::size_t(2) << 20}) {
        if (size > largest) {
            break;
        }
        const std::string kb = std::to_string(size >> 10) + " KiB";
        out.emplace_back("repeated word, " + kb,
                         repeat("https://img.example.net/", "tracking/", size));
        std::string every = "https://img.example.net/";
        for (std::size_t i = 0; every.size() < size && !words.empty(); ++i) {
            const std::string& w = words[i % words.size()];
            every += w;
            every += "_";
        }
        out.emplace_back("every listed word, " + kb, every);
        out.emplace_back("one-letter tokens, " + kb,
                         repeat("https://img.example.net/", "a/", size));
        out.emplace_back("one long token, " + kb, repeat("https://img.example.net/", "a", size));
        out.emplace_back("host of many labels, " + kb,
                         repeat("https://", "a.", size - 8) + "example.net/");
        out.emplace_back("repeated rule text, " + kb,
                         repeat("https://img.example.net/", "/ads/banner/ad.", size));
    }
    return out;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    // The longest hostile address, in KiB (a quadratic matcher takes hours at 2 MiB).
    const std::size_t largest = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2048) << 10;
    const std::string dir = MELVARO_FILTERS_DIR;
    const std::string easylist = readFile(dir + "/easylist.txt");
    const std::string easyprivacy = readFile(dir + "/easyprivacy.txt");
    const std::string urlhaus = readFile(dir + "/urlhaus.txt");

    const std::size_t heapBefore = heapInUse();
    const Clock::time_point start = Clock::now();
    auto* ads = new FilterSet;
    ads->add(easylist);
    ads->add(easyprivacy);
    ads->finish();
    const double adsMs = msSince(start);
    const Clock::time_point start2 = Clock::now();
    auto* malware = new FilterSet;
    malware->add(urlhaus);
    malware->finish();
    const double malwareMs = msSince(start2);
    const std::size_t heapAfter = heapInUse();

    for (const auto& [name, set] :
         {std::pair{"EasyList + EasyPrivacy", ads}, std::pair{"URLhaus", malware}}) {
        const FilterStats& s = set->stats();
        std::printf(
            "%-24s %6zu blocking, %5zu exceptions, skipped %5zu element-hiding and %4zu "
            "unsupported; %zu tried on every request; compiled rules ~%.1f MiB (estimate)\n",
            name, s.blockRules, s.exceptionRules, s.elementHiding, s.unsupported, s.everyRequest,
            double(set->memoryBytes()) / (1 << 20));
        std::printf("%-24s %zu important, %zu regular expressions, %zu cancelled by $badfilter\n",
                    "", s.important, s.regex, s.cancelled);
        for (const auto& [reason, count] : s.skippedBy) {
            std::printf("%-24s   skipped %5zu: %s\n", "", count, reason.c_str());
        }
    }
    std::printf("compile time: %.0f ms (ads and trackers) + %.0f ms (malware), one core\n", adsMs,
                malwareMs);
    std::printf("heap held by the compiled lists: %.1f MiB (malloc's count)\n",
                double(heapAfter - heapBefore) / (1 << 20));
    MemoryUse use = ads->memoryUse();
    const MemoryUse more = malware->memoryUse();
    for (auto [part, add] : {std::pair{&use.rules, more.rules},
                             {&use.patterns, more.patterns},
                             {&use.domains, more.domains},
                             {&use.hosts, more.hosts},
                             {&use.tokens, more.tokens},
                             {&use.regex, more.regex}}) {
        *part += add;
    }
    const auto mib = [](std::size_t bytes) { return double(bytes) / (1 << 20); };
    const std::size_t held = heapAfter - heapBefore;
    std::printf("  by part: rules %.2f, patterns %.2f, domain lists %.2f, host table %.2f, "
                "token table %.2f, RE2 %.2f, the rest %.2f MiB\n",
                mib(use.rules), mib(use.patterns), mib(use.domains), mib(use.hosts),
                mib(use.tokens), mib(use.regex), mib(held > use.total() ? held - use.total() : 0));

    const std::vector<Made> requests = makeRequests(n, listedHosts(easylist + easyprivacy, 400));
    std::vector<std::pair<double, std::size_t>> ns; // time, request
    ns.reserve(requests.size());
    std::size_t blocked = 0;
    const Clock::time_point all = Clock::now();
    const auto match = [&](const Made& m) {
        Request r;
        r.url = m.url;
        r.pageUrl = m.pageUrl;
        r.pageHost = m.pageHost;
        r.type = m.type;
        std::size_t b = m.url.find("://") + 3;
        const std::string_view host(m.url.data() + b, m.url.find('/', b) - b);
        const Clock::time_point t = Clock::now();
        r.thirdParty = IsThirdParty(host, m.pageHost);
        const bool hit = malware->blocks(r) || ads->blocks(r);
        return std::pair{std::chrono::duration<double, std::nano>(Clock::now() - t).count(), hit};
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto [took, hit] = match(requests[i]);
        ns.emplace_back(took, i);
        blocked += hit ? 1 : 0;
    }
    const double totalMs = msSince(all);
    std::sort(ns.begin(), ns.end());
    const auto at = [&ns](double q) { return ns[std::size_t(q * double(ns.size() - 1))].first; };
    // The slowest few timed again, the best of 20 rounds each: a request the
    // scheduler interrupted is fast again, a truly slow one is not.
    double slowestAgain = 0;
    for (std::size_t k = ns.size() - std::min<std::size_t>(20, ns.size()); k < ns.size(); ++k) {
        double best = 1e18;
        for (int round = 0; round < 20; ++round) {
            best = std::min(best, match(requests[ns[k].second]).first);
        }
        slowestAgain = std::max(slowestAgain, best);
    }
    std::printf("%zu requests, %zu blocked (%.1f %%), %.0f ms in all\n", requests.size(), blocked,
                100.0 * double(blocked) / double(requests.size()), totalMs);
    std::printf("per request: median %.2f us, 99th percentile %.2f us, slowest %.2f us "
                "(%.2f us when timed again)\n",
                at(0.5) / 1000, at(0.99) / 1000, ns.back().first / 1000, slowestAgain / 1000);

    // Hostile addresses, each the best of a few rounds (the scheduler's
    // pauses are not the matcher's), as an image on a music site.
    std::printf("hostile addresses (both lists, best of 5 rounds):\n");
    double worst = 0;
    std::string worstName;
    for (const auto& [name, url] : hostileAddresses(easylist + easyprivacy, largest)) {
        Made m{url, "https://y.qq.com/", "y.qq.com", ResourceType::Image};
        double best = 1e18;
        bool hit = false;
        for (int round = 0; round < 5; ++round) {
            const auto [took, blockedNow] = match(m);
            best = std::min(best, took);
            hit = blockedNow;
        }
        std::printf("  %-32s %9.3f ms%s\n", name.c_str(), best / 1e6, hit ? " (blocked)" : "");
        if (best > worst) {
            worst = best;
            worstName = name;
        }
    }
    std::printf("worst case: %.3f ms (%s)\n", worst / 1e6, worstName.c_str());
    delete ads;
    delete malware;
    return 0;
}
