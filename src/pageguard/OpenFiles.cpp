#include "pageguard/OpenFiles.h"

#include "shared/ProcessFacts.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace melvaro::pageguard {

void WaitUntilClosed(const QString& path, std::chrono::milliseconds bound) {
    if (!facts::ProcessHasOpen(path)) {
        return;
    }
    const QDeadlineTimer deadline(bound);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!facts::ProcessHasOpen(path) || deadline.hasExpired()) {
            loop.quit();
        }
    });
    poll.start(10);
    loop.exec();
}

} // namespace melvaro::pageguard
