#include "browser/ProcessSetup.h"

#include <QByteArray>
#include <QCoreApplication>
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
    // The views composite in software (see BrowserEngine), so the window
    // system's OpenGL goes unused: not loading it at all spares Mesa's
    // software renderer, some 15 MiB in every process. A desktop that names
    // a GL integration itself keeps it.
    if (!qEnvironmentVariableIsSet(kGlIntegration)) {
        qputenv(kGlIntegration, "none");
        glIntegrationSwitchedOff = true;
    }
    // The engine's own menus and error pages in Chinese, whatever the
    // desktop's language.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang=")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --lang=zh-CN");
    }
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
