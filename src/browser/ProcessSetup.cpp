#include "browser/ProcessSetup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

namespace melvaro::browser {

void PrepareWebEngineProcess() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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

} // namespace melvaro::browser
