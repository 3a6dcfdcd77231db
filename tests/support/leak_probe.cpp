// The program check-leak-verdict.sh runs under run-test.sh: it loads a page
// whose script writes to the console, so the web engine calls our page's
// console handler, then quits. Given "leak", that handler leaks an allocation.
// Either way the engine leaves its own allocations at exit.

#include "browser/ProcessSetup.h"

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cstdio>
#include <cstring>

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

} // namespace

int main(int argc, char* argv[]) {
    leakInHandler = argc > 1 && std::strcmp(argv[1], "leak") == 0;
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
