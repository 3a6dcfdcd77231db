#pragma once

#include <QWidget>

namespace melvaro::browser {

// Something drawn over a browser page: it covers the whole browser control,
// follows its size and takes the mouse, so the page below cannot be used
// while it is up. Hidden with its browser (another page of the window
// shown), it appears again when the browser is shown.
class PageOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PageOverlay(QWidget* browser);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace melvaro::browser
