#include "update/UrlOpener.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>

// Where the desktop has no opener that reports an exit status, Qt's answer
// (the address was handed on) is the best there is.
namespace melvaro::update {

void OpenUrlReporting(const QUrl& url, QObject* context, std::function<void(bool opened)> done) {
    const bool opened = QDesktopServices::openUrl(url);
    QTimer::singleShot(0, context, [opened, done = std::move(done)] { done(opened); });
}

namespace testing {

void SetOpenerWait(std::chrono::milliseconds) {}

} // namespace testing

} // namespace melvaro::update
