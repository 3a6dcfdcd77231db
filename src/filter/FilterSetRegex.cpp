#include "filter/FilterSetRegex.h"

#include <algorithm>
#include <map>
#include <re2/re2.h>
#include <re2/set.h>
#include <type_traits>

namespace melvaro::filter {

namespace {

// RE2's own view of a text: re2::StringPiece up to its 2023 releases (Debian
// 12), absl::string_view since (Debian 13). Taken from a function of both,
// so either builds.
template <typename F> struct FirstParameter;
template <typename R, typename A> struct FirstParameter<R (*)(A)> { using Type = std::decay_t<A>; };
using Re2Text = FirstParameter<decltype(&RE2::QuoteMeta)>::Type;

Re2Text re2Text(std::string_view s) {
    return Re2Text(s.data(), s.size());
}

} // namespace

namespace detail {
// Per kind and case: the joined automaton and, for each of its
// expressions, the entry it came from.
struct RegexSets {
    struct Joined {
        std::unique_ptr<RE2::Set> set;
        std::vector<int> entries;
    };
    std::map<std::pair<int, bool>, Joined> byKind; // (kind, match case)
};
} // namespace detail

RegexRules::RegexRules() = default;
RegexRules::~RegexRules() = default;
RegexRules::RegexRules(RegexRules&&) noexcept = default;
RegexRules& RegexRules::operator=(RegexRules&&) noexcept = default;

RegexRules::Added RegexRules::add(std::string_view expression, bool matchCase, std::uint32_t ruleId,
                                  int kind) {
    if (entries_.size() >= kMaxRules) {
        return Added::OverLimit;
    }
    RE2::Options options;
    options.set_case_sensitive(matchCase);
    options.set_log_errors(false);
    options.set_never_capture(true);
    options.set_max_mem(kMaxMemory);
    auto re = std::make_unique<RE2>(re2Text(expression), options);
    if (!re->ok()) {
        return Added::Invalid; // syntax RE2 does not run (look-arounds, back references) or too big
    }
    entries_.push_back({std::move(re), ruleId, kind});
    return Added::Yes;
}

void RegexRules::finish(const std::vector<bool>& cancelled) {
    std::erase_if(entries_, [&cancelled](const Entry& e) {
        return e.rule < cancelled.size() && cancelled[e.rule];
    });
    sets_ = std::make_unique<detail::RegexSets>();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        const bool matchCase = e.re->options().case_sensitive();
        auto& joined = sets_->byKind[{e.kind, matchCase}];
        if (joined.set == nullptr) {
            RE2::Options options;
            options.set_case_sensitive(matchCase);
            options.set_log_errors(false);
            options.set_never_capture(true);
            options.set_max_mem(kMaxMemory * 8);
            joined.set = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
        }
        if (joined.set->Add(e.re->pattern(), nullptr) >= 0) {
            joined.entries.push_back(int(i));
        }
    }
    for (auto it = sets_->byKind.begin(); it != sets_->byKind.end();) {
        // A set that cannot hold all of its kind's expressions is no use.
        const bool whole = std::count_if(entries_.begin(), entries_.end(), [&it](const Entry& e) {
                               return e.kind == it->first.first &&
                                      e.re->options().case_sensitive() == it->first.second;
                           }) == std::ptrdiff_t(it->second.entries.size());
        it = whole && it->second.set->Compile() ? std::next(it) : sets_->byKind.erase(it);
    }
}

bool RegexRules::matchSet(int kind, std::string_view url, std::vector<int>& hits) const {
    if (sets_ == nullptr) {
        return false;
    }
    bool answered = true;
    for (const bool matchCase : {false, true}) {
        const bool any = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return e.kind == kind && e.re->options().case_sensitive() == matchCase;
        });
        if (!any) {
            continue;
        }
        const auto it = sets_->byKind.find({kind, matchCase});
        if (it == sets_->byKind.end()) {
            return false;
        }
        std::vector<int> found;
        RE2::Set::ErrorInfo error{};
        if (!it->second.set->Match(re2Text(url), &found, &error) &&
            error.kind != RE2::Set::kNoError) {
            answered = false; // out of memory on this address: ask one by one
            break;
        }
        for (const int f : found) {
            hits.push_back(it->second.entries[std::size_t(f)]);
        }
    }
    return answered;
}

bool RegexRules::matches(const Entry& e, std::string_view url) {
    return RE2::PartialMatch(re2Text(url), *e.re);
}

std::size_t RegexRules::memoryBytes() const {
    std::size_t bytes = entries_.capacity() * sizeof(Entry);
    for (const Entry& e : entries_) {
        bytes += std::size_t(e.re->ProgramSize()) * 16 + e.re->pattern().size();
    }
    return bytes;
}

} // namespace melvaro::filter
