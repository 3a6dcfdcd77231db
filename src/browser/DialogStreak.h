#pragma once

namespace melvaro::browser {

// The dialogs (alert, confirm, prompt) one page has shown since it last
// navigated. From the fourth on, the user is offered to block the rest;
// once blocked, the page shows no dialog until it navigates.
class DialogStreak {
public:
    static constexpr int kShownBeforeOffer = 3;

    bool blocked() const { return blocked_; }
    // Whether the next dialog carries the offer to block the rest.
    bool offersBlocking() const { return shown_ >= kShownBeforeOffer; }
    void dialogShown() { ++shown_; }
    void block() { blocked_ = true; }
    // The page navigated: a new document starts with no history.
    void reset() { *this = DialogStreak(); }

private:
    int shown_ = 0;
    bool blocked_ = false;
};

} // namespace melvaro::browser
