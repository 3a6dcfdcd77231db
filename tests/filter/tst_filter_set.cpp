// The filter rules against requests: each row a list, an address, the page it
// is loaded for and what it loads, and whether the request is blocked.
#include "filter/FilterSet.h"

#include <QTest>

using namespace melvaro::filter;

namespace {

std::string hostOf(const std::string& url) {
    const Address a = ReadAddress(url);
    return a.text.substr(a.hostBegin, a.hostEnd - a.hostBegin);
}

// Asks the set about one request. The set must already be finished, as compiled() leaves it.
bool blocked(const FilterSet& set, const QByteArray& url, const QByteArray& page,
             ResourceType type) {
    // The strings stay in named locals until blocks() has returned, so the request may refer to
    // their text without copying it.
    const std::string u = url.toStdString();
    const std::string p = page.toStdString();
    const std::string pageHost = hostOf(p);
    Request r;
    r.url = u;
    r.pageUrl = p;
    r.pageHost = pageHost;
    r.type = type;
    // The party is worked out here from the two hosts and handed to the set, so the party rows
    // below depend on IsThirdParty() as much as on the rule options.
    r.thirdParty = IsThirdParty(hostOf(u), pageHost);
    return set.blocks(r);
}

// Builds a set from one list, with the rules separated by newlines. finish() comes after the last
// add() and before the first question to the set; manyListsTogether() keeps the same order with
// two lists.
FilterSet compiled(const QByteArray& rules) {
    FilterSet set;
    set.add(rules.toStdString());
    set.finish();
    return set;
}

} // namespace

// Lets a QVariant hold the type, which addColumn<ResourceType>() and QFETCH need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(ResourceType)

class FilterSetTest : public QObject {
    Q_OBJECT

private slots:
    void matching_data();
    void matching();
    void skippedRules_data();
    void skippedRules();
    void cancelledAndImportant();
    void regexBound();
    void sites_data();
    void sites();
    void hosts_data();
    void hosts();
    void addresses_data();
    void addresses();
    void entities_data();
    void entities();
    void manyListsTogether();
    void manyHostsAndDomainLists();
};

void FilterSetTest::matching_data() {
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<ResourceType>("type");
    QTest::addColumn<bool>("blocked");

    const QByteArray page = "https://music.example.com/player";
    const auto S = ResourceType::Script;
    const auto I = ResourceType::Image;
    const auto D = ResourceType::Document;
    const auto F = ResourceType::Subdocument;
    const auto X = ResourceType::XmlHttpRequest;

    // host anchor
    QTest::newRow("host: the host")
        << QByteArray("||ads.net^") << QByteArray("https://ads.net/a.js") << page << S << true;
    QTest::newRow("host: a subdomain")
        << QByteArray("||ads.net^") << QByteArray("http://x.y.ads.net:8080/a.js") << page << S
        << true;
    QTest::newRow("host: another host ending alike")
        << QByteArray("||ads.net^") << QByteArray("https://badads.net/a.js") << page << S << false;
    QTest::newRow("host: a longer host starting alike")
        << QByteArray("||ads.net^") << QByteArray("https://ads.network.org/") << page << S << false;
    QTest::newRow("host: only in the path")
        << QByteArray("||ads.net^") << QByteArray("https://cdn.org/ads.net/x.js") << page << S
        << false;
    QTest::newRow("host: longer than a name server answers for")
        << QByteArray("||other.net^")
        << QByteArray("https://" + QByteArray("a.").repeated(127) + "net/") << page << I << true;
    QTest::newRow("host: as long as a name server answers for")
        << QByteArray("||other.net^")
        << QByteArray("https://" + QByteArray("a.").repeated(125) + "net/") << page << I << false;
    QTest::newRow("host: not the page itself")
        << QByteArray("||ads.net^") << QByteArray("https://ads.net/") << page << D << false;
    QTest::newRow("host and path") << QByteArray("||cdn.org/ads/")
                                   << QByteArray("https://cdn.org/ads/x.png") << page << I << true;
    QTest::newRow("host and path: other path")
        << QByteArray("||cdn.org/ads/") << QByteArray("https://cdn.org/adsense/x.png") << page << I
        << false;
    QTest::newRow("host label start")
        << QByteArray("||track.") << QByteArray("https://track.cdn.org/p") << page << I << true;
    QTest::newRow("host label start: mid-label")
        << QByteArray("||track.") << QByteArray("https://mytrack.cdn.org/p") << page << I << false;
    QTest::newRow("hosts-list line")
        << QByteArray("evil.example") << QByteArray("http://www.evil.example/x") << page << D
        << true;
    QTest::newRow("hosts-list line: other host")
        << QByteArray("evil.example") << QByteArray("http://notevil.example/x") << page << D
        << false;

    // anchors, wildcards, separators
    QTest::newRow("start anchor") << QByteArray("|http://ad.") << QByteArray("http://ad.cdn.org/x")
                                  << page << S << true;
    QTest::newRow("start anchor: not at the start")
        << QByteArray("|http://ad.") << QByteArray("https://x.org/?u=http://ad.cdn.org") << page
        << S << false;
    QTest::newRow("end anchor") << QByteArray(".swf|") << QByteArray("https://cdn.org/movie.swf")
                                << page << I << true;
    QTest::newRow("end anchor: more follows")
        << QByteArray(".swf|") << QByteArray("https://cdn.org/movie.swf?x=1") << page << I << false;
    QTest::newRow("wildcard") << QByteArray("/banner/*/img^")
                              << QByteArray("https://cdn.org/banner/300/img?a") << page << I
                              << true;
    QTest::newRow("wildcard: parts in the wrong order")
        << QByteArray("/banner/*/img^") << QByteArray("https://cdn.org/img/banner/") << page << I
        << false;
    QTest::newRow("separator matches the end")
        << QByteArray("||cdn.org/pixel^") << QByteArray("https://cdn.org/pixel") << page << I
        << true;
    QTest::newRow("separator is not a letter")
        << QByteArray("||cdn.org/pixel^") << QByteArray("https://cdn.org/pixels") << page << I
        << false;
    QTest::newRow("separator is not a dot")
        << QByteArray("||cdn.org/pixel^") << QByteArray("https://cdn.org/pixel.gif") << page << I
        << false;
    QTest::newRow("plain substring")
        << QByteArray("-ad-banner.") << QByteArray("https://x.org/top-ad-banner.png") << page << I
        << true;
    QTest::newRow("case-insensitive")
        << QByteArray("/AdServer/*") << QByteArray("https://x.org/adserver/x") << page << S << true;
    // addresses are lowered eight bytes at a time: only A to Z change
    QTest::newRow("case: upper-case address")
        << QByteArray("/adserver/x") << QByteArray("HTTPS://X.ORG/ADSERVER/X.JS") << page << S
        << true;
    QTest::newRow("case: the characters beside A and Z stay")
        << QByteArray("/a@[z`{/x") << QByteArray("https://x.org/path/A@[Z`{/X") << page << S
        << true;
    QTest::newRow("case: @ and [ are not letters")
        << QByteArray("/a`{z/x") << QByteArray("https://x.org/path/A@[Z/X") << page << S << false;
    // "Á" in UTF-8 beside a letter, far enough in to be lowered eight at a time
    const QByteArray accented("\xc3\x81");
    const QByteArray accentedUrl = "https://x.org/path/" + accented + "D/X/and/more";
    QTest::newRow("case: bytes past ASCII stay")
        << QByteArray("/" + accented + "d/x") << accentedUrl << page << S << true;
    QTest::newRow("case: bytes past ASCII are not letters")
        << QByteArray("/\xe3\x81" + QByteArray("d/x")) << accentedUrl << page << S << false;
    QTest::newRow("match-case: its own case")
        << QByteArray("/AdServer/*$match-case") << QByteArray("https://x.org/AdServer/x") << page
        << S << true;
    QTest::newRow("match-case: another case")
        << QByteArray("/AdServer/*$match-case") << QByteArray("https://x.org/adserver/x") << page
        << S << false;
    QTest::newRow("match-case: host anchor in its own case")
        << QByteArray("||x.org/AdServer/$match-case") << QByteArray("https://x.org/AdServer/x")
        << page << S << true;

    // party
    QTest::newRow("third-party: other site")
        << QByteArray("||stats.org^$third-party") << QByteArray("https://stats.org/t.js") << page
        << S << true;
    QTest::newRow("third-party: same site")
        << QByteArray("||stats.example.com^$third-party")
        << QByteArray("https://stats.example.com/t.js") << page << S << false;
    QTest::newRow("~third-party: same site")
        << QByteArray("||stats.example.com^$~third-party")
        << QByteArray("https://stats.example.com/t.js") << page << S << true;
    QTest::newRow("~third-party: other site")
        << QByteArray("||stats.org^$~third-party") << QByteArray("https://stats.org/t.js") << page
        << S << false;
    QTest::newRow("third-party: country domain")
        << QByteArray("||img.music.com.cn^$third-party")
        << QByteArray("https://img.music.com.cn/a.png") << QByteArray("https://www.music.com.cn/")
        << I << false;
    QTest::newRow("third-party: localhost vs 127.0.0.1")
        << QByteArray("||localhost^$third-party") << QByteArray("http://localhost:8000/a.js")
        << QByteArray("http://127.0.0.1:8000/") << S << true;

    // resource types
    QTest::newRow("type: script") << QByteArray("||ads.net^$script")
                                  << QByteArray("https://ads.net/a") << page << S << true;
    QTest::newRow("type: not an image")
        << QByteArray("||ads.net^$script") << QByteArray("https://ads.net/a") << page << I << false;
    QTest::newRow("type: negated")
        << QByteArray("||ads.net^$~image") << QByteArray("https://ads.net/a") << page << I << false;
    QTest::newRow("type: negated, other type")
        << QByteArray("||ads.net^$~image") << QByteArray("https://ads.net/a") << page << X << true;
    QTest::newRow("type: frame") << QByteArray("||ads.net^$subdocument,xmlhttprequest")
                                 << QByteArray("https://ads.net/f.html") << page << F << true;
    QTest::newRow("type: document") << QByteArray("||scam.net^$document")
                                    << QByteArray("https://scam.net/") << page << D << true;
    QTest::newRow("type: all") << QByteArray("||bad.org/x.exe^$all")
                               << QByteArray("https://bad.org/x.exe") << page << D << true;

    // domain=
    QTest::newRow("domain: on that site")
        << QByteArray("||cdn.org/ad.js$domain=example.com|other.org")
        << QByteArray("https://cdn.org/ad.js") << page << S << true;
    QTest::newRow("domain: on another site")
        << QByteArray("||cdn.org/ad.js$domain=other.org") << QByteArray("https://cdn.org/ad.js")
        << page << S << false;
    QTest::newRow("domain: excluded subdomain")
        << QByteArray("||cdn.org/ad.js$domain=example.com|~music.example.com")
        << QByteArray("https://cdn.org/ad.js") << page << S << false;
    QTest::newRow("domain: only excluded, elsewhere")
        << QByteArray("||cdn.org/ad.js$domain=~other.org") << QByteArray("https://cdn.org/ad.js")
        << page << S << true;
    QTest::newRow("domain: a name ending alike")
        << QByteArray("||cdn.org/ad.js$domain=ample.com") << QByteArray("https://cdn.org/ad.js")
        << page << S << false;

    // exceptions
    QTest::newRow("exception") << QByteArray("||ads.net^\n@@||ads.net/player.js")
                               << QByteArray("https://ads.net/player.js") << page << S << false;
    QTest::newRow("exception: other address")
        << QByteArray("||ads.net^\n@@||ads.net/player.js") << QByteArray("https://ads.net/ad.js")
        << page << S << true;
    QTest::newRow("exception: type limited")
        << QByteArray("||ads.net^\n@@||ads.net^$image") << QByteArray("https://ads.net/a.js")
        << page << S << true;
    QTest::newRow("exception: domain limited")
        << QByteArray("/ad.js\n@@/ad.js$domain=example.com") << QByteArray("https://cdn.org/ad.js")
        << page << S << false;
    QTest::newRow("exception: for the whole page")
        << QByteArray("||ads.net^\n@@||music.example.com^$document")
        << QByteArray("https://ads.net/a.js") << page << S << false;
    QTest::newRow("exception alone blocks nothing")
        << QByteArray("@@||ads.net^") << QByteArray("https://ads.net/a.js") << page << S << false;

    // A listed host however the address writes it: hosts lines, as the
    // malware list has them, and a host rule.
    const QByteArray malware = "listed-host.example\n||hotjar.com^\n203.0.113.7";
    const struct {
        const char* name;
        const char* url;
        ResourceType type;
        bool blocked;
    } hostForms[] = {
        {"trailing dot", "https://listed-host.example./a.png", I, true},
        {"trailing dot, main frame", "https://listed-host.example./", D, true},
        {"trailing dot, subdomain", "https://x.hotjar.com./t.js", S, true},
        {"two trailing dots", "https://hotjar.com../t.js", S, true},
        {"trailing dot, web socket", "ws://listed-host.example.:8080/s", ResourceType::WebSocket,
         true},
        {"user and password", "http://user:pw@listed-host.example/", D, true},
        {"password only", "http://:pw@listed-host.example/", D, true},
        {"user only", "http://user@listed-host.example/x", I, true},
        {"password naming another host", "http://other.org:pw@listed-host.example/", D, true},
        {"upper case", "HTTPS://LISTED-HOST.Example/", D, true},
        {"IPv4 dotted", "http://203.0.113.7/x", D, true},
        {"IPv4 one number", "http://3405803783/x", D, true},
        {"IPv4 hex", "http://0xcb.0x00.0x71.0x07/x", D, true},
        {"IPv4 octal", "http://0313.0.0161.07/x", D, true},
        {"IPv4 three parts", "http://203.0.28935/x", D, true},
        {"IPv4 trailing dot", "http://203.0.113.7./x", I, true},
        {"IPv6 mapped", "http://[::ffff:203.0.113.7]/x", D, true},
        {"IPv6 mapped, hex", "http://[::ffff:cb00:7107]:81/x", I, true},
        {"IPv6 mapped, long form", "http://[0:0:0:0:0:FFFF:CB00:7107]/x", D, true},
        {"IPv6 compatible", "http://[::203.0.113.7]/x", D, true},
        {"IPv6 NAT64", "http://[64:ff9b::cb00:7107]/x", S, true},
        {"IPv6 NAT64, dotted", "http://[64:ff9b::203.0.113.7]/x", S, true},
        // and what is not the listed host still passes
        {"other host, trailing dot", "https://listed-host.example.org./", D, false},
        {"listed host in the user name", "http://listed-host.example@other.org/", D, false},
        {"listed host in the path", "http://other.org/@listed-host.example/", D, false},
        {"IPv4 one off", "http://203.0.113.8/x", D, false},
        {"IPv6 of its own", "http://[2001:db8::cb00:7107]/x", D, false},
        {"IPv6 loopback", "http://[::1]/x", D, false},
        {"IPv6 mapped, other host", "http://[::ffff:203.0.113.8]/x", D, false},
    };
    for (const auto& row : hostForms) {
        QTest::addRow("host form: %s", row.name)
            << malware << QByteArray(row.url) << page << row.type << row.blocked;
    }
    QTest::newRow("host form: IDN rule, punycode address")
        << QByteArray("xn--bcher-kva.example") << QByteArray("https://www.xn--bcher-kva.example/")
        << page << D << true;
    QTest::newRow("host form: IDN rule, Unicode address") << QByteArray("xn--bcher-kva.example")
                                                          << QByteArray("https://www.B\xc3\x9c"
                                                                        "cher.example/")
                                                          << page << D << true;
    QTest::newRow("host form: IDN, full-width dot") << QByteArray("xn--bcher-kva.example")
                                                    << QByteArray("https://b\xc3\xbc"
                                                                  "cher\xef\xbc\x8e"
                                                                  "example/")
                                                    << page << D << true;
    QTest::newRow("host form: hosts-list line, trailing dot")
        << QByteArray("evil.example") << QByteArray("http://www.evil.example./x") << page << D
        << true;
    QTest::newRow("host form: address rule, password")
        << QByteArray("|http://listed-host.example/login$document")
        << QByteArray("http://a:b@listed-host.example/login") << page << D << true;
    QTest::newRow("host form: path rule keeps its case")
        << QByteArray("/AdServer/*$match-case") << QByteArray("https://user:pw@X.org./AdServer/x")
        << page << S << true;
    QTest::newRow("host form: domain= on a trailing-dot page")
        << QByteArray("||cdn.org/ad.js$domain=example.com") << QByteArray("https://cdn.org/ad.js")
        << QByteArray("https://music.example.com./player") << S << true;
    QTest::newRow("host form: $document exception, password page")
        << QByteArray("||ads.net^\n@@||music.example.com^$document")
        << QByteArray("https://ads.net/a.js") << QByteArray("https://u:p@music.example.com./") << S
        << false;

    // third party by the registrable domain
    QTest::newRow("third-party: same site under ne.jp")
        << QByteArray("||img.shop.ne.jp^$third-party") << QByteArray("https://img.shop.ne.jp/a.png")
        << QByteArray("https://www.shop.ne.jp/") << I << false;
    QTest::newRow("third-party: other site under ne.jp")
        << QByteArray("||img.ads.ne.jp^$third-party") << QByteArray("https://img.ads.ne.jp/a.png")
        << QByteArray("https://www.shop.ne.jp/") << I << true;
    QTest::newRow("third-party: other site under or.kr")
        << QByteArray("||ads.or.kr^$third-party") << QByteArray("https://x.ads.or.kr/a.png")
        << QByteArray("https://news.or.kr/") << I << true;
    QTest::newRow("third-party: trailing dot is the same site")
        << QByteArray("||stats.example.com^$third-party")
        << QByteArray("https://stats.example.com./t.js") << page << S << false;

    // rules beyond the matcher have no effect, the rest still work
    QTest::newRow("skipped: popup alone")
        << QByteArray("||ads.net^$popup") << QByteArray("https://ads.net/") << page << D << false;
    QTest::newRow("skipped: csp") << QByteArray("||ads.net^$csp=script-src 'none'")
                                  << QByteArray("https://ads.net/a.js") << page << S << false;
    QTest::newRow("skipped: element hiding")
        << QByteArray("example.com##.ad\n##.banner") << QByteArray("https://example.com/") << page
        << D << false;
    QTest::newRow("skipped rule beside a good one")
        << QByteArray("||ads.net^$csp=script-src 'none'\n||ads.net^$image")
        << QByteArray("https://ads.net/a.png") << page << I << true;
    QTest::newRow("comments and header")
        << QByteArray("[Adblock Plus 2.0]\n! ||ads.net^\n\n") << QByteArray("https://ads.net/a.js")
        << page << S << false;
    QTest::newRow("list with CR LF") << QByteArray("! x\r\n||ads.net^\r\n")
                                     << QByteArray("https://ads.net/a.js") << page << S << true;
    QTest::newRow("generic rule") << QByteArray("$script,third-party,domain=example.com")
                                  << QByteArray("https://any.org/a.js") << page << S << true;

    // "$document,popup": the page part holds (a popup's page is a page too)
    QTest::newRow("document,popup: the page")
        << QByteArray("||scam.example^$document,popup") << QByteArray("https://scam.example/win")
        << page << D << true;
    QTest::newRow("document,popup: not what a page loads")
        << QByteArray("||scam.example^$document,popup") << QByteArray("https://scam.example/a.png")
        << page << I << false;

    // "$important" beats exceptions, the page's own among them
    QTest::newRow("important: over an exception")
        << QByteArray("||ads.net^$important\n@@||ads.net^") << QByteArray("https://ads.net/a.js")
        << page << S << true;
    QTest::newRow("important: over a page exception")
        << QByteArray("||ads.net^$script,important\n@@||music.example.com^$document")
        << QByteArray("https://ads.net/a.js") << page << S << true;
    QTest::newRow("important: keeps its options")
        << QByteArray("||ads.net^$script,important") << QByteArray("https://ads.net/a.png") << page
        << I << false;
    QTest::newRow("important on an exception: not an exception")
        << QByteArray("||ads.net^\n@@||ads.net^$important") << QByteArray("https://ads.net/a.js")
        << page << S << true;

    // redirects: we carry no resources, so the request is blocked
    QTest::newRow("redirect blocks") << QByteArray("||ads.net/ad.js$script,redirect=noop.js")
                                     << QByteArray("https://ads.net/ad.js") << page << S << true;
    QTest::newRow("redirect-rule blocks")
        << QByteArray("||ads.net/ad.js$script,redirect-rule=noop.js")
        << QByteArray("https://ads.net/ad.js") << page << S << true;
    QTest::newRow("redirect: only its types")
        << QByteArray("||ads.net/ad.js$script,redirect=noop.js")
        << QByteArray("https://ads.net/ad.js") << page << I << false;
    QTest::newRow("redirect exception does not spare")
        << QByteArray("||ads.net^\n@@||ads.net^$redirect=noop.js")
        << QByteArray("https://ads.net/ad.js") << page << S << true;

    // "$badfilter" cancels the rule of the same text, in any order of options and lines
    QTest::newRow("badfilter: cancels")
        << QByteArray("||ads.net^$script,third-party\n||ads.net^$third-party,script,badfilter")
        << QByteArray("https://ads.net/a.js") << page << S << false;
    QTest::newRow("badfilter: before its rule")
        << QByteArray("||ads.net^$badfilter\n||ads.net^") << QByteArray("https://ads.net/a.js")
        << page << S << false;
    QTest::newRow("badfilter: other options stay")
        << QByteArray("||ads.net^$script\n||ads.net^$image,badfilter")
        << QByteArray("https://ads.net/a.js") << page << S << true;
    QTest::newRow("badfilter: an exception")
        << QByteArray("||ads.net^\n@@||ads.net/ok.js\n@@||ads.net/ok.js$badfilter")
        << QByteArray("https://ads.net/ok.js") << page << S << true;

    // regular expressions
    QTest::newRow("regex") << QByteArray("/ba[n]+er[0-9]{2}\\./")
                           << QByteArray("https://x.org/bannner42.png") << page << I << true;
    QTest::newRow("regex: no match")
        << QByteArray("/ba[n]+er[0-9]{2}\\./") << QByteArray("https://x.org/banner4.png") << page
        << I << false;
    QTest::newRow("regex: case-insensitive")
        << QByteArray("/^https?:\\/\\/cdn\\.org\\/[a-z]{8}\\.js$/")
        << QByteArray("https://CDN.org/AbCdEfGh.js") << page << S << true;
    QTest::newRow("regex: with options")
        << QByteArray("/track[0-9]+/$image,domain=other.org") << QByteArray("https://x.org/track1")
        << page << I << false;
    QTest::newRow("regex: a dollar inside, options after")
        << QByteArray("/\\.(php|j$)/$script") << QByteArray("https://x.org/a.j") << page << S
        << true;
    QTest::newRow("regex: exception") << QByteArray("||ads.net^\n@@/ads\\.net\\/ok[0-9]/")
                                      << QByteArray("https://ads.net/ok7") << page << S << false;
    QTest::newRow("regex: look-ahead RE2 does not run")
        << QByteArray("/ad(?=s)/") << QByteArray("https://x.org/ads") << page << S << false;

    // "domain=" entities: the name under any public suffix
    QTest::newRow("entity: .com") << QByteArray("||cdn.org/ad.js$domain=shop.*")
                                  << QByteArray("https://cdn.org/ad.js")
                                  << QByteArray("https://www.shop.com/") << S << true;
    QTest::newRow("entity: country suffix")
        << QByteArray("||cdn.org/ad.js$domain=shop.*") << QByteArray("https://cdn.org/ad.js")
        << QByteArray("https://shop.co.uk/cart") << S << true;
    QTest::newRow("entity: another name")
        << QByteArray("||cdn.org/ad.js$domain=shop.*") << QByteArray("https://cdn.org/ad.js")
        << QByteArray("https://myshop.com/") << S << false;
    QTest::newRow("entity: a name that is a subdomain elsewhere")
        << QByteArray("||cdn.org/ad.js$domain=shop.*") << QByteArray("https://cdn.org/ad.js")
        << QByteArray("https://shop.example.com/") << S << false;
    QTest::newRow("entity: excluded")
        << QByteArray("||cdn.org/ad.js$domain=~shop.*") << QByteArray("https://cdn.org/ad.js")
        << QByteArray("https://shop.de/") << S << false;
    QTest::newRow("entity: beside a domain")
        << QByteArray("||cdn.org/ad.js$domain=shop.*|example.com")
        << QByteArray("https://cdn.org/ad.js") << page << S << true;

    // verdicts that stay as they are
    QTest::newRow("kept: a type-less rule spares the page itself")
        << QByteArray("/ads/*") << QByteArray("https://x.org/ads/landing") << page << D << false;
    QTest::newRow("kept: domain on a public suffix")
        << QByteArray("||cdn.org/ad.js$domain=com.cn") << QByteArray("https://cdn.org/ad.js")
        << QByteArray("https://www.music.com.cn/") << S << true;
    QTest::newRow("kept: host line of an address")
        << QByteArray("198.51.100.7") << QByteArray("http://198.51.100.7/payload.exe") << page << D
        << true;

    // every occurrence of a repeated token is a place the rule may match
    const QByteArray repeated = "https://img.example.net/" + QByteArray("tracking/").repeated(300);
    QTest::newRow("repeated token: rule at the last one")
        << QByteArray("/tracking/pixel.gif") << repeated + "pixel.gif" << page << I << true;
    QTest::newRow("repeated token: rule nowhere")
        << QByteArray("/tracking/pixel.gif") << repeated + "pixel.png" << page << I << false;
    QTest::newRow("repeated token: wildcard rule")
        << QByteArray("/tracking/*/beacon^") << repeated + "x/beacon?a=1" << page << I << true;
    QTest::newRow("repeated token: end anchor")
        << QByteArray("/tracking/|") << repeated << page << I << true;
    QTest::newRow("repeated token: start anchor further on")
        << QByteArray("|tracking/") << repeated << page << I << false;
    QTest::newRow("host anchor on a host of many labels")
        << QByteArray("||ads.net^*/ad.")
        << "https://" + QByteArray("a.").repeated(500) + "ads.net/x/ad.js" << page << S << true;
}

void FilterSetTest::matching() {
    QFETCH(QByteArray, rules);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, page);
    QFETCH(ResourceType, type);
    QFETCH(bool, blocked);
    // The "::" is needed because QFETCH has declared a local bool named blocked, which hides the
    // function.
    QCOMPARE(::blocked(compiled(rules), url, page, type), blocked);
}

void FilterSetTest::skippedRules_data() {
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("exception");
    QTest::addColumn<int>("elementHiding");
    QTest::addColumn<int>("unsupported");

    QTest::addColumn<QByteArray>("skippedBy");

    QTest::newRow("mixed") << QByteArray("! c\n[Adblock]\n||a.net^\n@@||b.net^\n##.ad\n"
                                         "x.org#@#.ad\n@@||c.net^$generichide\n/re[g]ex/\n"
                                         "||d.net^$popup\n||e.net^$badfilter\n")
                           << 2 << 1 << 3 << 1 << QByteArray("popup");
    QTest::newRow("entity domains")
        << QByteArray("||a.net^$domain=google.*") << 1 << 0 << 0 << 0 << QByteArray();
    QTest::newRow("no type left") << QByteArray("||a.net^$script,~script") << 0 << 0 << 0 << 1
                                  << QByteArray("no type left");
    QTest::newRow("by what they ask")
        << QByteArray("||a.net^$csp=x\n||b.net^$csp=y\n||c.net^$removeparam=z\n/a(?!b)/\n"
                      "||d.net^$domain=/re/\n@@||e.net^$redirect-rule=noop.js\na|b")
        << 0 << 0 << 0 << 7
        << QByteArray("\"|\" inside a pattern,csp,csp,domain,redirect exception,"
                      "regular expression RE2 does not run,removeparam");
    QTest::newRow("regular expression too long")
        << "/" + QByteArray("a").repeated(2000) + "/" << 0 << 0 << 0 << 1
        << QByteArray("regular expression too long");
    QTest::newRow("pattern too long") << "||a.net^\n/" + QByteArray("a").repeated(70000) + "/x\n"
                                      << 1 << 0 << 0 << 1 << QByteArray("pattern too long");
}

void FilterSetTest::skippedRules() {
    QFETCH(QByteArray, rules);
    const FilterSet set = compiled(rules);
    QTEST(int(set.stats().blockRules), "block");
    QTEST(int(set.stats().exceptionRules), "exception");
    QTEST(int(set.stats().elementHiding), "elementHiding");
    QTEST(int(set.stats().unsupported), "unsupported");
    QList<QByteArray> reasons;
    for (const auto& [reason, count] : set.stats().skippedBy) {
        for (std::size_t i = 0; i < count; ++i) {
            reasons << QByteArray::fromStdString(reason);
        }
    }
    QTEST(reasons.join(','), "skippedBy");
}

// A "$badfilter" line is no rule; the rule it cancels is counted as such.
void FilterSetTest::cancelledAndImportant() {
    const FilterSet set = compiled("||a.net^\n||a.net^$badfilter\n||b.net^$important\n/x[0-9]/");
    QCOMPARE(set.stats().blockRules, std::size_t(3));
    QCOMPARE(set.stats().cancelled, std::size_t(1));
    QCOMPARE(set.stats().important, std::size_t(1));
    QCOMPARE(set.stats().regex, std::size_t(1));
}

// No more regular expressions than the bound are kept, the rest counted.
void FilterSetTest::regexBound() {
    QByteArray list;
    for (std::size_t i = 0; i < RegexRules::kMaxRules + 10; ++i) {
        list += "/ad" + QByteArray::number(qulonglong(i)) + "x[0-9]/\n";
    }
    const FilterSet set = compiled(list);
    QCOMPARE(set.stats().regex, RegexRules::kMaxRules);
    QCOMPARE(set.stats().skippedBy.at("regular expressions over the limit"), std::size_t(10));
    const QByteArray page = "https://music.example.com/";
    QVERIFY(blocked(set, "https://x.org/ad0x1", page, ResourceType::Image));
    QVERIFY(!blocked(
        set, "https://x.org/ad" + QByteArray::number(qulonglong(RegexRules::kMaxRules)) + "x1",
        page, ResourceType::Image));
}

void FilterSetTest::sites_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("site");
    QTest::newRow("two labels") << "example.com"
                                << "example.com";
    QTest::newRow("subdomain") << "a.b.example.com"
                               << "example.com";
    QTest::newRow("country generic") << "www.music.com.cn"
                                     << "music.com.cn";
    QTest::newRow("country plain") << "y.qq.cn"
                                   << "qq.cn";
    QTest::newRow("ip") << "127.0.0.1"
                        << "127.0.0.1";
    QTest::newRow("single label") << "localhost"
                                  << "localhost";
    QTest::newRow("under ne.jp") << "a.b.shop.ne.jp"
                                 << "shop.ne.jp";
    QTest::newRow("under or.kr") << "www.news.or.kr"
                                 << "news.or.kr";
    QTest::newRow("a public suffix") << "co.uk"
                                     << "co.uk";
    QTest::newRow("private suffix") << "a.b.github.io"
                                    << "b.github.io";
    QTest::newRow("trailing dot, upper case") << "WWW.Example.COM."
                                              << "example.com";
    QTest::newRow("unicode") << QString::fromUtf8("www.b\xc3\xbc"
                                                  "cher.de")
                             << "xn--bcher-kva.de";
    QTest::newRow("ipv6") << "[2001:db8::1]"
                          << "[2001:db8::1]";
    QTest::newRow("ipv4 in ipv6") << "[::ffff:10.0.0.1]"
                                  << "10.0.0.1";
}

void FilterSetTest::hosts_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("plain");
    const struct {
        const char* name;
        const char* host;
        const char* plain;
    } rows[] = {
        {"plain", "example.com", "example.com"},
        {"upper case", "ExAmple.COM", "example.com"},
        {"trailing dots", "example.com...", "example.com"},
        {"only dots", "..", ""},
        {"unicode",
         "b\xc3\xbc"
         "cher.de",
         "xn--bcher-kva.de"},
        {"unicode upper case",
         "B\xc3\x9c"
         "CHER.de",
         "xn--bcher-kva.de"},
        {"ideographic full stop",
         "b\xc3\xbc"
         "cher\xe3\x80\x82"
         "de",
         "xn--bcher-kva.de"},
        {"punycode upper case", "XN--BCHER-KVA.de", "xn--bcher-kva.de"},
        {"not a name", "\xff\xfe.example", "\xff\xfe.example"},
        {"ipv4", "10.0.0.1", "10.0.0.1"},
        {"ipv4 one number", "167772161", "10.0.0.1"},
        {"ipv4 two parts", "10.1", "10.0.0.1"},
        {"ipv4 hex and octal", "0xA.00.0x0.01", "10.0.0.1"},
        {"ipv4 empty hex", "0x.0.0.1", "0.0.0.1"},
        {"ipv4 too large", "10.0.0.256", "10.0.0.256"},
        {"ipv4 too large, one number", "4294967296", "4294967296"},
        {"ipv4 five parts", "1.2.3.4.5", "1.2.3.4.5"},
        {"ipv4 bad digit", "08.0.0.1", "08.0.0.1"},
        {"name ending in a number", "a.1", "a.1"},
        {"ipv6 brackets", "[2001:DB8:0:0:0:0:0:1]", "[2001:db8::1]"},
        {"ipv6 bare", "2001:db8::1", "[2001:db8::1]"},
        {"ipv6 longest zero run", "[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
        {"ipv6 one zero group stays", "[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},
        {"ipv6 all zero", "[::]", "[::]"},
        {"ipv6 loopback", "[::1]", "[::1]"},
        {"ipv6 mapped", "[::ffff:10.0.0.1]", "10.0.0.1"},
        {"ipv6 mapped hex", "[::FFFF:a00:1]", "10.0.0.1"},
        {"ipv6 compatible", "[::10.0.0.1]", "10.0.0.1"},
        {"ipv6 nat64", "[64:ff9b::a00:1]", "10.0.0.1"},
        {"ipv6 nat64 long", "[64:ff9b:0:0:0:0:10.0.0.1]", "10.0.0.1"},
        {"ipv6 nat64 other prefix", "[64:ff9b:1::a00:1]", "[64:ff9b:1::a00:1]"},
        {"ipv6 two compressions", "[1::2::3]", "[1::2::3]"},
        {"ipv6 too many groups", "[1:2:3:4:5:6:7:8:9]", "[1:2:3:4:5:6:7:8:9]"},
        {"ipv6 bad ipv4", "[::ffff:10.0.0]", "[::ffff:10.0.0]"},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.name) << QByteArray(row.host) << QByteArray(row.plain);
    }
}

void FilterSetTest::hosts() {
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, plain);
    QCOMPARE(QByteArray::fromStdString(NormalizeHost(host.toStdString())), plain);
}

void FilterSetTest::addresses_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("host");
    const struct {
        const char* name;
        const char* url;
        const char* text;
        const char* host;
    } rows[] = {
        {"plain", "https://a.org/x?y#z", "https://a.org/x?y#z", "a.org"},
        {"user info", "https://u:p@A.org./x", "https://a.org/x", "a.org"},
        {"at sign in the path", "https://a.org/x@b.org", "https://a.org/x@b.org", "a.org"},
        {"port", "http://U@a.org.:8080?q", "http://a.org:8080?q", "a.org"},
        {"ipv6 and port", "http://[::FFFF:1.2.3.4]:81/", "http://1.2.3.4:81/", "1.2.3.4"},
        {"ipv6 of its own", "ws://[2001:db8::1]/", "ws://[2001:db8::1]/", "[2001:db8::1]"},
        {"no host", "data:text/plain,://x", "data:text/plain,://x", ""},
        {"no authority", "about:blank", "about:blank", ""},
        {"path keeps its case", "https://a.org/A%2F", "https://a.org/A%2F", "a.org"},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.name) << QByteArray(row.url) << QByteArray(row.text)
                                << QByteArray(row.host);
    }
}

void FilterSetTest::addresses() {
    QFETCH(QByteArray, url);
    const Address a = ReadAddress(url.toStdString());
    QTEST(QByteArray::fromStdString(a.text), "text");
    QTEST(QByteArray::fromStdString(a.text.substr(a.hostBegin, a.hostEnd - a.hostBegin)), "host");
}

void FilterSetTest::sites() {
    QFETCH(QString, host);
    QFETCH(QString, site);
    const std::string h = host.toStdString();
    QCOMPARE(QString::fromStdString(SiteOf(h)), site);
}

// Rules from several lists share the index: one list's tokens never hide
// another's rules, and rules under a common token are all tried.
void FilterSetTest::manyListsTogether() {
    FilterSet set;
    QByteArray list;
    for (int i = 0; i < 500; ++i) {
        // The "^" keeps the numbers apart: "/ads/banner49^" does not match "/ads/banner499".
        list += "/ads/banner" + QByteArray::number(i) + "^\n";
        list += "||host" + QByteArray::number(i) + ".net^$third-party\n";
    }
    set.add(list.toStdString());
    set.add("/ads/*\n@@/ads/keep^\n");
    set.finish();
    const QByteArray page = "https://music.example.com/";
    QVERIFY(blocked(set, "https://cdn.org/ads/banner499?x", page, ResourceType::Image));
    QVERIFY(blocked(set, "https://cdn.org/ads/other", page, ResourceType::Image));
    QVERIFY(!blocked(set, "https://cdn.org/ads/keep", page, ResourceType::Image));
    QVERIFY(blocked(set, "https://a.host250.net/x", page, ResourceType::Script));
    // The loop stops at 499, so no rule names host500.
    QVERIFY(!blocked(set, "https://a.host500.net/x", page, ResourceType::Script));
    QCOMPARE(set.stats().blockRules, std::size_t(1001));
    QVERIFY(set.memoryBytes() > 0);
}

// Thousands of hosts, rules sharing a host, and rules each with its own
// domain list: every rule is found under its own host or token and meets
// its own options, never a neighbour's.
void FilterSetTest::manyHostsAndDomainLists() {
    constexpr int kHosts = 5000;
    QByteArray list;
    for (int i = 0; i < kHosts; ++i) {
        const QByteArray n = QByteArray::number(i);
        list += "||h" + n + ".example.net^\n";
        list += "||s" + n + ".example.net^$script\n||s" + n + ".example.net^$image\n";
        list += "/track" + n + "/px^$domain=site" + n + ".com|~no.site" + n + ".com\n";
    }
    // The same domains, once with one of them excluded, once both included.
    list += "/same1^$domain=a.org|~b.a.org\n/same2^$domain=a.org|~b.a.org\n"
            "/same3^$domain=a.org|b.a.org\n";
    const FilterSet set = compiled(list);
    QCOMPARE(set.stats().blockRules, std::size_t(4 * kHosts + 3));
    for (const char* path : {"/same1", "/same2", "/same3"}) {
        QVERIFY(blocked(set, QByteArray("https://cdn.org") + path, "https://a.org/",
                        ResourceType::Image));
    }
    QVERIFY(!blocked(set, "https://cdn.org/same1", "https://b.a.org/", ResourceType::Image));
    QVERIFY(!blocked(set, "https://cdn.org/same2", "https://b.a.org/", ResourceType::Image));
    QVERIFY(blocked(set, "https://cdn.org/same3", "https://b.a.org/", ResourceType::Image));
    for (int i = 0; i < kHosts; i += 7) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray other = QByteArray::number((i + 1) % kHosts);
        const QByteArray page = "https://site" + n + ".com/";
        QVERIFY(blocked(set, "https://h" + n + ".example.net/a", page, ResourceType::Image));
        QVERIFY(blocked(set, "https://cdn.h" + n + ".example.net/a", page, ResourceType::Image));
        QVERIFY(!blocked(set, "https://xh" + n + ".example.net/a", page, ResourceType::Image));
        QVERIFY(blocked(set, "https://s" + n + ".example.net/a", page, ResourceType::Script));
        QVERIFY(blocked(set, "https://s" + n + ".example.net/a", page, ResourceType::Image));
        QVERIFY(!blocked(set, "https://s" + n + ".example.net/a", page, ResourceType::Font));
        QVERIFY(blocked(set, "https://cdn.org/track" + n + "/px", page, ResourceType::Image));
        QVERIFY(!blocked(set, "https://cdn.org/track" + n + "/px", "https://no.site" + n + ".com/",
                         ResourceType::Image));
        QVERIFY(!blocked(set, "https://cdn.org/track" + n + "/px", "https://site" + other + ".com/",
                         ResourceType::Image));
    }
}

void FilterSetTest::entities_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("matches");
    const struct {
        const char* row;
        const char* host;
        const char* name;
        bool matches;
    } rows[] = {
        {"under com", "shop.com", "shop", true},
        {"under co.uk", "www.shop.co.uk", "shop", true},
        {"under a private suffix", "shop.github.io", "shop", true},
        {"trailing dot and case", "WWW.Shop.DE.", "shop", true},
        {"a name of two labels", "a.b.shop.co.uk", "b.shop", true},
        {"another name", "shopping.com", "shop", false},
        {"the name deeper down", "shop.example.com", "shop", false},
        {"a public suffix only", "co.uk", "co", false},
        {"an IP address", "10.0.0.1", "10", false},
        {"an empty name", "shop.com", "", false},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.row) << QByteArray(r.host) << QByteArray(r.name) << r.matches;
    }
}

void FilterSetTest::entities() {
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, name);
    QTEST(EntityMatches(host.toStdString(), name.toStdString()), "matches");
}

// The tests need no event loop, so this main() creates no application object.
QTEST_APPLESS_MAIN(FilterSetTest)
#include "tst_filter_set.moc"
