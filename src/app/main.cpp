#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Diagnostics.h"
#include "app/DisplayCheck.h"
#include "app/EndSignals.h"
#include "app/LinkOpener.h"
#include "app/WindowSystem.h"
#include "browser/BrowserEngine.h"
#include "browser/ProcessSetup.h"
#include "desktop/BringForward.h"
#include "desktop/DesktopIdentity.h"
#include "desktop/InstanceSocket.h"
#include "desktop/SingleInstance.h"
#include "shared/Translations.h"

#include <QApplication>
#include <cstdio>
#include <optional>

int main(int argc, char* argv[]) {
    // Answered before anything starts: no display, engine or running copy.
    if (const std::optional<int> status = melvaro::app::AnswerInformationRequest(argc, argv)) {
        return *status;
    }
    const melvaro::app::SessionEnvironment session = melvaro::app::CurrentSession(argc, argv);
    // Said plainly, before Qt would abort with a core: ssh without -X, a console.
    if (!melvaro::app::DisplayAnswers(session)) {
        std::fprintf(stderr, "%s\n", melvaro::app::kNoDisplayMessage);
        return melvaro::app::kNoDisplayStatus;
    }
    melvaro::app::ChooseDiagnostics(argc, argv);
    melvaro::browser::PrepareWebEngineProcess();
    const bool xwayland = melvaro::app::PreferXwayland(session);
    if (xwayland) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    if (xwayland) {
        qunsetenv("QT_QPA_PLATFORM"); // the programs it starts choose their own
    }
    // Caught from here on: a logout during start-up ends the program in order.
    melvaro::app::EndSignals endSignals;
    QApplication::setApplicationName(melvaro::desktop::kApplicationName);
    QGuiApplication::setDesktopFileName(melvaro::desktop::kDesktopId);
    // A second start only brings the running window forward: two processes
    // would fight over one browser profile.
    melvaro::desktop::SingleInstance instance(
        melvaro::desktop::InstanceSocketPath(melvaro::browser::BrowserEngine::DefaultStorageDir())
            .value_or(QString()));
    if (instance.claim() == melvaro::desktop::SingleInstance::Role::Secondary) {
        return 0;
    }
    melvaro::InstallChineseTranslations();
    melvaro::app::PrepareProcess();
    const melvaro::app::LinkOpener links; // outlives every window that opens one
    melvaro::app::Application melvaroApp;
    QObject::connect(
        &instance, &melvaro::desktop::SingleInstance::activationRequested, &melvaroApp.runtime(),
        [&melvaroApp] { melvaro::desktop::BringMainWindowForward(melvaroApp.runtime()); });
    // A start from then on waits for this process to go, then runs.
    melvaroApp.SetEndingObserver([&instance] { instance.endServing(); });
    QObject::connect(&endSignals, &melvaro::app::EndSignals::endRequested, &melvaroApp.runtime(),
                     [&melvaroApp] { melvaroApp.End(); });
    return melvaroApp.Run();
}
