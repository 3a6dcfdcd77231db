#pragma once

#include "browser/PageOverlay.h"

namespace melvaro::browser {

// Shown in place of a page whose renderer ended (crashed, killed, or
// stopped for using too much memory or for not answering), with a way back.
class StoppedPage : public PageOverlay {
    Q_OBJECT
public:
    enum class Reason { Ended, OverMemoryBudget, Unresponsive };
    StoppedPage(QWidget* browser, Reason reason);

signals:
    void reloadRequested();
};

} // namespace melvaro::browser
