#include "browser/BrowserPage.h"

#include "browser/BrowserEngine.h"
#include "browser/PageTexts.h"
#include "shared/NestedLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <cstdio>

namespace melvaro::browser {

namespace {

// The engine asks before a page with a beforeunload handler is left through
// javaScriptConfirm, with this text of its own.
QString leaveQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// Read at each message: cheap next to the message itself, and it takes
// effect in a running program.
// As the program's diagnostics: MELVARO_DEBUG=1 or --verbose (which sets it).
bool debugging() {
    return qgetenv("MELVARO_DEBUG") == "1";
}

} // namespace

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    // Camera, microphone, location, notifications, screen capture: none of
    // the players needs them, and the program has no place to ask the user.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(this, &QWebEnginePage::permissionRequested, this,
            [](QWebEnginePermission permission) { permission.deny(); });
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
#endif
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    // Leaving a document ends its dialog; the next document starts with no
    // dialog history once it is there (the old one may still ask meanwhile).
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            leaveDocument();
        } else {
            leaving_ = false; // arrived, failed or stopped: whoever is shown may ask
        }
    });
    connect(this, &QWebEnginePage::urlChanged, this, [this] {
        if (navigating_) {
            navigating_ = false;
            leaving_ = false;
            streak_.reset();
            cancelDialog();
        }
    });
}

BrowserPage::~BrowserPage() {
    // The engine answers the scripts still open as it destroys the page, after
    // this; the helpers that asked go first, so no answer finds them working
    // on a page that is half gone.
    for (const QPointer<QObject>& helper : helpers_) {
        delete helper.data();
    }
}

void BrowserPage::adoptHelper(QObject* helper) {
    helper->setParent(this);
    helpers_.emplace_back(helper);
}

void BrowserPage::setUnresponsive(bool unresponsive) {
    if (unresponsive != unresponsive_) {
        unresponsive_ = unresponsive;
        emit unresponsiveChanged(unresponsive);
    }
}

void BrowserPage::setHoldsPlayer(bool holds) {
    if (holds != holdsPlayer_) {
        holdsPlayer_ = holds;
        emit holdsPlayerChanged(holds);
    }
}

void BrowserPage::giveTime() {
    emit timeGiven();
    setUnresponsive(false);
}

void BrowserPage::wake() {
    if (lifecycleState() != LifecycleState::Active) {
        setLifecycleState(LifecycleState::Active);
    }
    emit woken();
}

void WakePage(QWebEnginePage* page) {
    if (auto* ours = qobject_cast<BrowserPage*>(page)) {
        ours->wake();
    } else if (page != nullptr &&
               page->lifecycleState() != QWebEnginePage::LifecycleState::Active) {
        page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }
}

bool BrowserPage::mayOpenPopup(const QWebEngineNewWindowRequest& request) {
    if (!request.isUserInitiated()) {
        return false;
    }
    const QUrl url = request.requestedUrl();
    // An empty popup the opener fills or sends on is ordinary for logins.
    return url.isEmpty() || url == QUrl(QStringLiteral("about:blank")) ||
           BrowserEngine::isWebAddress(url);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isMainFrame && !BrowserEngine::isAllowedTopLevel(url)) {
        return false;
    }
    // Our own pages are shown only when the program loads them; a page's
    // link, script or redirect never gets there.
    if (url.scheme() == QLatin1String("qrc") &&
        (!isMainFrame || (type != NavigationTypeTyped && type != NavigationTypeReload))) {
        return false;
    }
    const bool accepted = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    navigating_ = navigating_ || (accepted && isMainFrame);
    return accepted;
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
    runDialog({PageDialogRequest::Kind::Alert, HostLabel(securityOrigin), msg, {}, false});
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
    const auto kind =
        msg == leaveQuestion() ? PageDialogRequest::Kind::Leave : PageDialogRequest::Kind::Confirm;
    return runDialog({kind, HostLabel(securityOrigin), msg, {}, false}).accepted;
}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                   const QString& defaultValue, QString* result) {
    const PageDialogAnswer answer = runDialog(
        {PageDialogRequest::Kind::Prompt, HostLabel(securityOrigin), msg, defaultValue, false});
    if (answer.accepted && result != nullptr) {
        *result = answer.text;
    }
    return answer.accepted;
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                     const QStringList& acceptedMimeTypes) {
    if (waitingForDialog_ || dialogHost_ == nullptr || NestedLoop::Ending()) {
        return {};
    }
    // On the heap and guarded: a popup window that holds the page deletes
    // its children when it closes, and the dialog may be one of them.
    QPointer<QFileDialog> dialog = new QFileDialog(dialogHost_->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    switch (mode) {
    case FileSelectOpenMultiple:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileSelectUploadFolder:
        dialog->setFileMode(QFileDialog::Directory);
        break;
    case FileSelectSave:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    default:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    }
    QStringList mimeTypes;
    const QMimeDatabase mimes;
    for (const QString& type : acceptedMimeTypes) {
        if (mimes.mimeTypeForName(type).isValid()) {
            mimeTypes << type;
        }
    }
    if (!mimeTypes.isEmpty()) {
        mimeTypes << QStringLiteral("application/octet-stream"); // any file, as a choice
        dialog->setMimeTypeFilters(mimeTypes);
    }
    if (!oldFiles.isEmpty()) {
        dialog->selectFile(oldFiles.constFirst());
    }
    waitingForDialog_ = true;
    int result = QDialog::Rejected;
    {
        const NestedLoop loop(dialogHost_, [dialog] {
            if (dialog != nullptr) {
                dialog->reject();
            }
        });
        result = dialog->exec();
    }
    waitingForDialog_ = false;
    QStringList chosen;
    if (dialog != nullptr) {
        if (result == QDialog::Accepted) {
            chosen = dialog->selectedFiles();
        }
        delete dialog.data();
    }
    if (releaseAfterDialog_) {
        deleteLater();
    }
    return chosen;
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                           const QString& message, int lineNumber,
                                           const QString& /*sourceID*/) {
    if (!debugging() || !consoleRate_.admit(ConsoleRate::Clock::now())) {
        return;
    }
    const char* name = level == InfoMessageLevel      ? "info"
                       : level == WarningMessageLevel ? "warn"
                                                      : "error";
    QString line = ConsoleLine(QString::fromLatin1(name), HostLabel(url()), lineNumber, message);
    if (const int dropped = consoleRate_.takeDropped(); dropped > 0) {
        line += QStringLiteral(" [%1 earlier messages left out]").arg(dropped);
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

PageDialogAnswer BrowserPage::runDialog(PageDialogRequest request) {
    const bool leave = request.kind == PageDialogRequest::Kind::Leave;
    // One dialog at a time per page; a blocked page's dialogs are answered
    // as cancelled (the question before leaving is the engine's, not the page's).
    if (dialogHost_ != nullptr && dialogHost_->isVisible()) {
        quiet_ = false;
    }
    if (waitingForDialog_ || dialogHost_ == nullptr ||
        (!leave && (leaving_ || quiet_ || streak_.blocked()))) {
        return {};
    }
    if (!leave) {
        request.offersBlocking = streak_.offersBlocking();
        streak_.dialogShown();
    }
    auto* dialog = new PageDialog(dialogHost_, request);
    dialog_ = dialog;
    QEventLoop wait;
    connect(dialog, &PageDialog::finished, &wait, &QEventLoop::quit);
    connect(dialog, &QObject::destroyed, &wait, &QEventLoop::quit);
    waitingForDialog_ = true;
    {
        // The page's window outlives this loop, and ending the window or
        // the program cancels the dialog first (see NestedLoop).
        const NestedLoop loop(dialogHost_, [this] { cancelDialog(); });
        wait.exec();
    }
    waitingForDialog_ = false;
    PageDialogAnswer answer;
    if (dialog_ != nullptr) {
        answer = dialog_->answer();
        dialog_->deleteLater();
    }
    dialog_ = nullptr;
    if (answer.block) {
        streak_.block();
    }
    if (releaseAfterDialog_) {
        deleteLater();
    }
    return answer;
}

void BrowserPage::cancelDialog() {
    if (dialog_ != nullptr) {
        dialog_->cancel();
    }
}

void BrowserPage::leaveDocument() {
    leaving_ = true;
    cancelDialog();
}

void BrowserPage::quietenIfHidden() {
    if (dialogHost_ != nullptr && !dialogHost_->isVisible()) {
        quiet_ = true;
        cancelDialog();
    }
}

void BrowserPage::releaseAfterDialog() {
    releaseAfterDialog_ = true;
    cancelDialog();
}

} // namespace melvaro::browser
