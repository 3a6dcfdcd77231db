#include "update/UpdateCheck.h"

#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"
#include "update/HttpRead.h"
#include "update/UpdateRecord.h"
#include "update/UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace melvaro::update {

namespace {

const QString kRecordPath = QStringLiteral("/webbase/boxupdate/update.txt");

// How long the end of the program waits for checks whose transfers were
// aborted; libcurl notices an abort within about a second.
constexpr auto kShutdownWait = std::chrono::seconds(2);

class UpdateChecks;

// What the workers share with the GUI side. Each worker holds it by
// shared_ptr, so it outlives the GUI side; the GUI side closes it before it
// goes, and from then on a worker touches nothing but the mailbox itself.
struct Mailbox {
    std::mutex mutex;
    std::condition_variable idle;
    UpdateChecks* receiver = nullptr; // lives on the GUI thread; null once closed
    int running = 0;

    bool isOpen() {
        const std::lock_guard lock(mutex);
        return receiver != nullptr;
    }
    void post(UpdateDecision decision);
    void finished() {
        const std::lock_guard lock(mutex);
        --running;
        idle.notify_all();
    }
};

// The GUI side of one runtime's checks: starts the worker and shows its
// answer. A child of the runtime, so it goes with it.
//
// One check at a time: from the click until its last box is closed or the
// download address is handed over. A click meanwhile starts nothing and
// brings the check's box forward, if it shows one yet.
class UpdateChecks : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecks(Runtime& runtime)
        : QObject(&runtime), runtime_(runtime), mailbox_(std::make_shared<Mailbox>()) {
        mailbox_->receiver = this;
    }
    ~UpdateChecks() override;
    UpdateChecks(const UpdateChecks&) = delete;
    UpdateChecks& operator=(const UpdateChecks&) = delete;

    bool busy() const { return busy_; }
    void bringForward();
    void start(QString address, QByteArray currentVersion);
    void show(const UpdateDecision& decision);

private:
    // Shows a box of this check; done, if any, gets the answer, otherwise
    // the check ends with the box.
    void showBox(const UpdateMessage& message, std::function<void(int)> done = {});
    void answered(int answer, const std::optional<QUrl>& url);
    void handedOver(bool opened, const QString& address);
    void finish();

    Runtime& runtime_;
    std::shared_ptr<Mailbox> mailbox_;
    bool busy_ = false;
    QPointer<QWidget> box_;
};

void Mailbox::post(UpdateDecision decision) {
    const std::lock_guard lock(mutex);
    if (receiver != nullptr) {
        // Posting under the lock: the receiver cannot be destroyed meanwhile,
        // and Qt drops the event if it goes before the event is delivered.
        QMetaObject::invokeMethod(
            receiver,
            [checks = receiver, decision = std::move(decision)] { checks->show(decision); },
            Qt::QueuedConnection);
    }
}

void RunCheck(Mailbox& mailbox, const QString& address, const QByteArray& currentVersion) {
    const HttpReply reply = HttpRead(address);
    if (mailbox.isOpen()) {
        // An error page or a transfer cut off by its limits is no record.
        mailbox.post(DecideUpdate(currentVersion, reply.succeeded() ? reply.body : QByteArray()));
    }
    mailbox.finished();
}

UpdateChecks::~UpdateChecks() {
    std::unique_lock lock(mailbox_->mutex);
    mailbox_->receiver = nullptr;
    if (mailbox_->running == 0) {
        return;
    }
    // The program is ending while checks wait on the network. Stop their
    // transfers so that they are done before the process tears down Qt and
    // the TLS library under them; one that overstays finds the mailbox closed.
    AbortAllTransfers();
    mailbox_->idle.wait_for(lock, kShutdownWait, [this] { return mailbox_->running == 0; });
}

void UpdateChecks::bringForward() {
    if (box_ != nullptr) {
        box_->show();
        box_->raise();
        box_->activateWindow();
    }
}

void UpdateChecks::start(QString address, QByteArray currentVersion) {
    busy_ = true;
    {
        const std::lock_guard lock(mailbox_->mutex);
        ++mailbox_->running;
    }
    try {
        std::thread([mailbox = mailbox_, address = std::move(address),
                     version = std::move(currentVersion)] {
            RunCheck(*mailbox, address, version);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread there is no check, and nothing to report.
        mailbox_->finished();
        finish();
    }
}

void UpdateChecks::show(const UpdateDecision& decision) {
    if (decision.kind != UpdateDecision::Kind::Offer) {
        showBox(decision.message);
        return;
    }
    showBox(decision.message,
            [this, url = decision.downloadUrl](int answer) { answered(answer, url); });
}

void UpdateChecks::showBox(const UpdateMessage& message, std::function<void(int)> done) {
    // The box answers only while this object lives.
    const QPointer<UpdateChecks> self(this);
    box_ = runtime_.ShowMessageBoxAsync(message.text, static_cast<int>(message.buttons),
                                        message.title, [self, done = std::move(done)](int answer) {
                                            if (self == nullptr) {
                                                return;
                                            }
                                            self->box_ = nullptr;
                                            if (done) {
                                                done(answer);
                                            } else {
                                                self->finish();
                                            }
                                        });
}

void UpdateChecks::answered(int answer, const std::optional<QUrl>& url) {
    if (answer != box::AnswerYes) {
        finish();
        return;
    }
    if (!url.has_value()) {
        showBox(InvalidAddressMessage());
        return;
    }
    const QString address = url->toString(QUrl::FullyEncoded);
    // The window closes only once the desktop has the address; until then
    // the check goes on, and a click brings nothing new.
    OpenUrlReporting(*url, this, [this, address](bool opened) { handedOver(opened, address); });
}

void UpdateChecks::handedOver(bool opened, const QString& address) {
    if (!opened) {
        // The user keeps the program and gets the address to open by hand.
        QGuiApplication::clipboard()->setText(address);
        showBox(OpenFailedMessage(address));
        return;
    }
    finish();
    runtime_.UnloadWindow(shell::kMainWindow);
}

void UpdateChecks::finish() {
    busy_ = false;
    box_ = nullptr;
}

void StartUpdateCheck(UpdateChecks& checks, Runtime& runtime, const Settings& settings) {
    if (checks.busy()) {
        checks.bringForward();
        return;
    }
    // Widgets may only be read on the GUI thread, so the version is read
    // here, as the check starts, and handed to the worker.
    const QByteArray version =
        runtime.GetProperty(shell::kMainWindow, shell::mw::VersionLabel, prop::Label::Caption)
            .toString()
            .toUtf8();
    checks.start(QStringLiteral("http://") + settings.updateHost + kRecordPath, version);
}

} // namespace

void RegisterHandlers(Runtime& runtime, const Settings& settings) {
    // The runtime owns the checks; the handlers that start them hold them.
    const QPointer<UpdateChecks> checks = new UpdateChecks(runtime);
    const Handler check = [checks, settings](Runtime& rt, const EventArgs&) {
        if (checks != nullptr) {
            StartUpdateCheck(*checks, rt, settings);
        }
        return EventResult{};
    };
    runtime.RegisterHandlers(std::array{
        EventBinding{shell::kMainWindow, shell::mw::UpdateButton, event::Click, check},
        EventBinding{shell::kMainWindow, shell::mw::TrayUpdateItem, event::Click, check}});
}

} // namespace melvaro::update

#include "UpdateCheck.moc"
