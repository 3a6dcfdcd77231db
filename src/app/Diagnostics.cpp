#include "app/Diagnostics.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>
#include <cstring>

namespace melvaro::app {

void ChooseDiagnostics(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kVerboseFlag) == 0) {
            qputenv(kDebugVariable, "1");
        }
    }
    if (DiagnosticsWanted()) {
        // The engine's report of its set-up (GL, sandbox, flags): a warning
        // up to Qt 6.4, a debug message from Qt 6.8.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=true"));
        return;
    }
    // Chromium's log level 3 is FATAL: its errors and warnings about the
    // GPU, the bus or fonts are no business of a user's terminal or journal.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level=") && !flags.contains("--enable-logging")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray(flags + " --log-level=3"));
    }
    // Qt's categories and its uncategorized warnings (the window system's
    // missing OpenGL, say) are start-up chatter; criticals still print.
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\nqt.*=false\ndefault.warning=false"));
}

} // namespace melvaro::app
