#include "filter/Pattern.h"

#include <algorithm>
#include <cstring>

namespace melvaro::filter {

namespace {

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
        if (seg[i] == '^' ? !IsSeparator(c) : seg[i] != c) {
            return std::string_view::npos;
        }
        ++pos;
    }
    return pos;
}

// The leftmost place at or after pos where seg (no "*") matches, or npos.
// Its longest literal run is looked for with memmem, which skips ahead by
// far more than a character at a time, and only its finds are tried.
std::size_t findSegment(std::string_view seg, std::string_view url, std::size_t pos) {
    std::size_t runAt = 0;
    std::size_t runLength = 0;
    for (std::size_t i = 0; i < seg.size();) {
        std::size_t j = i;
        while (j < seg.size() && seg[j] != '^') {
            ++j;
        }
        if (j - i > runLength) {
            runAt = i;
            runLength = j - i;
        }
        i = j + 1;
    }
    if (runLength == 0) { // separators only
        for (std::size_t start = pos; start <= url.size(); ++start) {
            if (matchAt(seg, url, start) != std::string_view::npos) {
                return start;
            }
        }
        return std::string_view::npos;
    }
    for (std::size_t from = pos + runAt; from + runLength <= url.size();) {
        const void* hit =
            memmem(url.data() + from, url.size() - from, seg.data() + runAt, runLength);
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        const auto at = std::size_t(static_cast<const char*>(hit) - url.data());
        if (matchAt(seg, url, at - runAt) != std::string_view::npos) {
            return at - runAt;
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

// Matches pat ("*"-separated segments, each looked for from pos onwards).
bool matchRest(std::string_view pat, std::string_view url, std::size_t pos, bool endAnchor) {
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
            for (std::size_t start = std::max(from, pos); start <= url.size(); ++start) {
                if (matchAt(seg, url, start) == url.size()) {
                    return true;
                }
            }
            return false;
        }
        // The leftmost match leaves the most room for what follows.
        const std::size_t start = findSegment(seg, url, pos);
        if (start == std::string_view::npos) {
            return false;
        }
        pos = matchAt(seg, url, start);
    }
}

} // namespace

bool MatchPatternAt(std::string_view pat, std::uint8_t flags, std::string_view url,
                    std::size_t hostBegin, std::size_t hostEnd, std::size_t start) {
    if ((flags & kStartAnchor) != 0 && start != 0) {
        return false;
    }
    if ((flags & kHostAnchor) != 0 &&
        (start < hostBegin || start >= hostEnd || (start != hostBegin && url[start - 1] != '.'))) {
        return false;
    }
    // Most rules have no "*": no need to look for one at every place tried.
    const std::size_t star = (flags & kWildcard) != 0 ? pat.find('*') : std::string_view::npos;
    const std::size_t end = matchAt(pat.substr(0, star), url, start);
    if (end == std::string_view::npos) {
        return false;
    }
    const bool endAnchor = (flags & kEndAnchor) != 0;
    if (star == std::string_view::npos) {
        return !endAnchor || end == url.size();
    }
    return matchRest(pat.substr(star), url, end, endAnchor);
}

bool MatchPattern(std::string_view pat, std::uint8_t flags, std::string_view url,
                  std::size_t hostBegin, std::size_t hostEnd) {
    const bool endAnchor = (flags & kEndAnchor) != 0;
    if ((flags & (kStartAnchor | kHostAnchor)) == 0) {
        return matchRest(pat, url, 0, endAnchor);
    }
    if ((flags & kStartAnchor) != 0) {
        return MatchPatternAt(pat, flags, url, hostBegin, hostEnd, 0);
    }
    const std::size_t star = pat.find('*');
    const std::string_view first = pat.substr(0, star);
    // Where the rest can follow only gets better the earlier the first part
    // ends, so only the first label where it fits is followed further:
    // one pass over the address, however many labels the host has.
    for (std::size_t p = hostBegin; p < hostEnd; ++p) {
        if (p != hostBegin && url[p - 1] != '.') {
            continue;
        }
        const std::size_t end = matchAt(first, url, p);
        if (end == std::string_view::npos) {
            continue;
        }
        if (star == std::string_view::npos) {
            if (!endAnchor || end == url.size()) {
                return true;
            }
            continue; // a later label may end the address
        }
        return matchRest(pat.substr(star), url, end, endAnchor);
    }
    return false;
}

bool DomainMatches(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

void FindHost(std::string_view url, std::size_t& begin, std::size_t& end) {
    const std::size_t scheme = url.find("://");
    begin = scheme == std::string_view::npos ? 0 : scheme + 3;
    // One pass over the characters (find_first_of calls memchr for each).
    end = begin;
    while (end < url.size() && url[end] != ':' && url[end] != '/' && url[end] != '?' &&
           url[end] != '#') {
        ++end;
    }
    const std::size_t at = url.substr(begin, end - begin).rfind('@');
    if (at != std::string_view::npos) {
        begin += at + 1;
    }
}

} // namespace melvaro::filter
