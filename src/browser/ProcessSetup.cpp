#include "browser/ProcessSetup.h"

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
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang=")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray(flags + " --lang=zh-CN"));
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
