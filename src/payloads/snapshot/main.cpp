/*
 * Starts the Qt application, shows the full-screen capture window and runs the event loop until
 * the program quits.
 */
#include "payloads/snapshot/SnapShotWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(melvaro::payloads::CaptureToolIcon());
    QApplication::setApplicationName(QStringLiteral("SnapShot"));
    melvaro::payloads::SnapShotWindow window;
    window.show();
    return QApplication::exec();
}
