/*
 * Keeps a child widget stretched over its browser: the constructor takes the browser's size once,
 * and an event filter follows each later resize.
 */
#include "browser/PageOverlay.h"

#include <QEvent>

namespace melvaro::browser {

PageOverlay::PageOverlay(QWidget* browser) : QWidget(browser) {
    setAttribute(Qt::WA_NoMousePropagation);
    setGeometry(browser->rect());
    browser->installEventFilter(this);
}

bool PageOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace melvaro::browser
