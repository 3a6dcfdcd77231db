#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}
namespace melvaro::filter::detail {
struct RegexSets;
}

namespace melvaro::filter {

// The rules of a set whose pattern is a regular expression ("/.../"), run by
// RE2: time linear in the address, memory bounded for each expression. A
// list may hold no more than kMaxRules of them, each compiled within
// kMaxMemory; the rest are skipped.
class RegexRules {
public:
    static constexpr std::size_t kMaxRules = 256;
    static constexpr std::int64_t kMaxMemory = 256 << 10;

    enum class Added { Yes, OverLimit, Invalid };

    RegexRules();
    ~RegexRules();
    RegexRules(RegexRules&&) noexcept;
    RegexRules& operator=(RegexRules&&) noexcept;

    // The expression of rule ruleId, of the given kind (the set's numbering).
    Added add(std::string_view expression, bool matchCase, std::uint32_t ruleId, int kind);
    // Drops the rules cancelled (indexed by rule id), then joins the rest of
    // each kind into one automaton, so an address is read once per kind.
    void finish(const std::vector<bool>& cancelled);

    // Does a rule of that kind, whose options accept(ruleId) lets through,
    // match the address? The options are asked first: they are cheap.
    template <typename Accept> bool any(int kind, std::string_view url, Accept accept) const {
        if (entries_.empty()) {
            return false;
        }
        std::vector<int> hits;
        if (matchSet(kind, url, hits)) {
            for (const int i : hits) {
                if (accept(entries_[std::size_t(i)].rule)) {
                    return true;
                }
            }
            return false;
        }
        // No joined automaton (too big for its memory): one by one.
        for (const Entry& e : entries_) {
            if (e.kind == kind && accept(e.rule) && matches(e, url)) {
                return true;
            }
        }
        return false;
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    std::size_t memoryBytes() const;

private:
    struct Entry {
        std::unique_ptr<re2::RE2> re;
        std::uint32_t rule = 0;
        int kind = 0;
    };
    static bool matches(const Entry& e, std::string_view url);
    // The entries of that kind matching url, by index; false when the joined
    // automaton cannot answer.
    bool matchSet(int kind, std::string_view url, std::vector<int>& hits) const;

    std::vector<Entry> entries_;
    std::unique_ptr<detail::RegexSets> sets_;
};

} // namespace melvaro::filter
