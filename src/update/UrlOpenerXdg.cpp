#include "shared/DebugOutput.h"
#include "update/UrlOpener.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <memory>
#include <utility>

// The freedesktop opener, xdg-open: it exits with status 0 only once the
// desktop has taken the address.
namespace melvaro::update {

namespace {

std::atomic<std::chrono::milliseconds::rep> openerWaitMs{0};

std::chrono::milliseconds OpenerWait() {
    const auto ms = openerWaitMs.load();
    return ms > 0 ? std::chrono::milliseconds(ms) : kOpenerWait;
}

} // namespace

void OpenUrlReporting(const QUrl& url, QObject* context, std::function<void(bool opened)> done) {
    // One answer, from whichever comes first: the exit, a failed start or
    // the end of the wait.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    const QPointer<QObject> guard(context);
    const auto report = [answer, guard](bool opened) {
        if (!*answer) {
            return;
        }
        const auto once = std::exchange(*answer, {});
        if (guard != nullptr) {
            once(opened);
        }
    };

    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        QTimer::singleShot(0, context, [report] { report(false); });
        return;
    }
    // Parented to the context: it goes once it has exited, or with the
    // context when the program ends first.
    auto* opener = new QProcess(context);
    opener->setProgram(program);
    opener->setArguments({url.toString(QUrl::FullyEncoded)});
    opener->setStandardInputFile(QProcess::nullDevice());
    // The browser it starts inherits its standard error and outlives the
    // program: ours while diagnostics are wanted, /dev/null otherwise.
    if (DiagnosticsWanted()) {
        opener->setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        opener->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        opener->setStandardErrorFile(QProcess::nullDevice());
    }
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, report](int exitCode, QProcess::ExitStatus status) {
                         report(status == QProcess::NormalExit && exitCode == 0);
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, report](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             report(false);
                             opener->deleteLater();
                         }
                     });
    QTimer::singleShot(OpenerWait(), opener, [report] { report(false); });
    opener->start();
}

namespace testing {

void SetOpenerWait(std::chrono::milliseconds wait) {
    openerWaitMs.store(wait.count());
}

} // namespace testing

} // namespace melvaro::update
