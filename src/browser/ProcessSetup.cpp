#include "browser/ProcessSetup.h"

#include "browser/EngineFlags.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QQuickWindow>
#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

namespace melvaro::browser {

namespace {

const char* const kGlIntegration = "QT_XCB_GL_INTEGRATION";
bool glIntegrationSwitchedOff = false;

} // namespace

void PrepareWebEngineProcess() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The views composite the pages in software: the music players need no
    // GPU, and it spares a GL context's memory per view. The window system's
    // OpenGL then goes unused, and not loading it at all spares Mesa's
    // software renderer, some 15 MiB in every process. A desktop that names
    // a GL integration itself keeps it.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet(kGlIntegration)) {
        qputenv(kGlIntegration, "none");
        glIntegrationSwitchedOff = true;
    }
    // The engine's own menus and error pages in Chinese, whatever the
    // desktop's language.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang=")) {
        flags += " --lang=zh-CN";
    }
    // The engine would register a media player of its own on the session
    // bus beside ours, answer media keys itself and pass on whatever a page
    // puts into its media session, unchecked and as fast as the page likes.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            WithFeaturesDisabled(flags, {QByteArrayLiteral("HardwareMediaKeyHandling")}));
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        std::fputs("WARNING: running as root: the embedded browser's sandbox is switched off\n",
                   stderr);
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

void RestoreEnvironmentForChildren() {
    if (glIntegrationSwitchedOff) {
        qunsetenv(kGlIntegration);
        glIntegrationSwitchedOff = false;
    }
}

} // namespace melvaro::browser
