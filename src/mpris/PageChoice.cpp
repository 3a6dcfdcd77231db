#include "mpris/PageChoice.h"

namespace melvaro::mpris {

PageChoice::PageChoice(int pages) : pages_(std::size_t(qMax(pages, 1))) {}

void PageChoice::update(int page, MediaState::Status status) {
    if (page < 0 || std::size_t(page) >= pages_.size()) {
        return;
    }
    Page& p = pages_[std::size_t(page)];
    if (status == MediaState::Status::Playing && p.status != MediaState::Status::Playing) {
        p.started = ++starts_;
    }
    p.status = status;
}

int PageChoice::chosen() const {
    int best = -1;
    int latest = 0;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const Page& p = pages_[i];
        if (p.status != MediaState::Status::Stopped &&
            (best < 0 || p.started > pages_[std::size_t(best)].started)) {
            best = int(i);
        }
        if (p.started > pages_[std::size_t(latest)].started) {
            latest = int(i);
        }
    }
    return best >= 0 ? best : latest;
}

} // namespace melvaro::mpris
