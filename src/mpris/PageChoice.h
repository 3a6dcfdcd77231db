#pragma once

#include "mpris/MediaState.h"

#include <QtGlobal>
#include <vector>

namespace melvaro::mpris {

// Which of the program's pages the desktop's player stands for: the one
// that started playing last, while it has media to show (playing or
// paused); once it has none, the last started of the others that have.
class PageChoice {
public:
    explicit PageChoice(int pages);

    // A page's status now; a page turning to Playing becomes the latest.
    void update(int page, MediaState::Status status);
    int chosen() const;

private:
    struct Page {
        MediaState::Status status = MediaState::Status::Stopped;
        quint64 started = 0; // 0: never
    };
    std::vector<Page> pages_;
    quint64 starts_ = 0;
};

} // namespace melvaro::mpris
