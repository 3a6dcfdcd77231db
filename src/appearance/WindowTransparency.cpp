/*
 * Finds the Qt window behind a native id and sets its opacity, on platforms that support it.
 */
#include "appearance/WindowTransparency.h"

#include <QGuiApplication>

namespace melvaro::appearance {

namespace {

// The platforms whose windows carry an opacity of their own.
bool platformHasWindowOpacity() {
    const QString platform = QGuiApplication::platformName();
    return platform == QStringLiteral("xcb") || platform == QStringLiteral("windows") ||
           platform == QStringLiteral("cocoa");
}

QWindow* windowOf(WId id) {
    for (QWindow* window : QGuiApplication::allWindows()) {
        // The handle is tested first because winId() would create a native window for a QWindow
        // that has none yet.
        if (window->handle() != nullptr && window->winId() == id) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

bool SetWindowTransparency(WId window, int alpha) {
    if (alpha < 0 || alpha > 255) {
        alpha = 255;
    }
    QWindow* target = windowOf(window);
    if (target == nullptr || !platformHasWindowOpacity()) {
        return false;
    }
    // The divisor is a double; integer division would turn every alpha below 255 into 0.
    target->setOpacity(alpha / 255.0);
    return true;
}

} // namespace melvaro::appearance
