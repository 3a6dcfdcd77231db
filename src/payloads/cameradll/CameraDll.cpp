// The area-capture module the main program loads and calls on its GUI
// thread: a frozen picture of the screen, a rectangle dragged over it, and
// the chosen area on the clipboard. Returns when the user has finished.

#include "payloads/capture/AreaSelector.h"
#include "payloads/capture/ImageOutput.h"
#include "payloads/capture/ScreenGrab.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

namespace {

constexpr int kCopied = 1;
constexpr int kCancelled = 0;
constexpr int kNotPossible = -1;

} // namespace

// 1: an area was copied; 0: the user cancelled; -1: no GUI to capture with
// (no application object, a thread other than the GUI thread, or no screen).
extern "C" __attribute__((visibility("default"))) int CameraSubArea(int /*reserved*/) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return kNotPossible;
    }
    melvaro::payloads::ScreenShot shot = melvaro::payloads::GrabPrimaryScreen();
    if (shot.image.isNull()) {
        return kNotPossible;
    }
    melvaro::payloads::AreaSelector selector(std::move(shot));
    QEventLoop loop;
    int result = kCancelled;
    QObject::connect(&selector, &melvaro::payloads::AreaSelector::areaChosen, &loop,
                     [&](const QImage& area) {
                         melvaro::payloads::CopyToClipboard(area);
                         result = kCopied;
                         loop.quit();
                     });
    QObject::connect(&selector, &melvaro::payloads::AreaSelector::cancelled, &loop,
                     &QEventLoop::quit);
    selector.start();
    loop.exec();
    return result;
}
