// The program check-leak-verdict.sh runs under run-test.sh: it loads a page
// whose script writes to the console, so the web engine calls our page's
// console handler, then quits. Given "leak", that handler leaks an allocation;
// given "pulse", our code leaks what it asked libpulse for. Either way the
// engine leaves its own allocations at exit, and so does GLib.

#include "browser/ProcessSetup.h"

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cstdio>
#include <cstring>
#include <glib.h>
#include <pulse/proplist.h>

namespace {

bool leakInHandler = false;

class ProbePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (leakInHandler) {
            int* volatile lost = new int[16];
            static_cast<void>(lost);
        }
        std::printf("console: %s\n", qPrintable(message));
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
};

// A client's properties made with libpulse and never freed, as a context our
// volume code lost would be: libpulse allocates them, our code asked for them.
void leakPulseProperties() {
    pa_proplist* volatile lost = pa_proplist_new();
    pa_proplist_sets(lost, PA_PROP_APPLICATION_NAME, "melvaro_leak_probe");
}

// Adds quarks until GLib's table of them grows once: GLib then leaves the
// table it made when it was loaded allocated, a leak of its own code with no
// frame of ours. Stops at the first growth, so no table made for our quarks
// is left behind too.
void outgrowFirstQuarkTable() {
    constexpr GQuark kFirstTableSize = 2048;
    GQuark last = 0;
    for (int i = 0; last < kFirstTableSize; ++i) {
        last = g_quark_from_string(qPrintable(QStringLiteral("melvaro-probe-%1").arg(i)));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    leakInHandler = argc > 1 && std::strcmp(argv[1], "leak") == 0;
    if (argc > 1 && std::strcmp(argv[1], "pulse") == 0) {
        leakPulseProperties();
    }
    outgrowFirstQuarkTable();
    melvaro::browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    int status = 0;
    {
        QWebEngineProfile profile;
        ProbePage page(&profile);
        QObject::connect(&page, &QWebEnginePage::loadFinished, [](bool ok) {
            if (!ok) {
                std::puts("the page did not load");
                QCoreApplication::exit(2);
            }
        });
        page.setHtml(QStringLiteral("<script>console.log('probe')</script>"));
        status = QApplication::exec();
    }
    return status;
}
