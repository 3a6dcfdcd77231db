#pragma once

#include "browser/PageOverlay.h"

namespace melvaro::browser {

// Shown over a page that has stopped answering (a script that never ends):
// the user may end it or give it more time.
class HungPage : public PageOverlay {
    Q_OBJECT
public:
    explicit HungPage(QWidget* browser);

signals:
    void endRequested();
    void waitRequested();
};

} // namespace melvaro::browser
