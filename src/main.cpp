/*
 * Sets up Qt, then returns the application's run result as exit code.
 */
#include "Application.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Must be set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the web engine needs it
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melvaro"));
    melvaro::PrepareProcess();
    melvaro::Application melvaroApp;
    return melvaroApp.Run();
}
