/*
 * Starts straight in area selection; the main window appears once an area is chosen, cancelled or
 * the grab fails.
 */
#include "payloads/snapshot2/SnapShot2Window.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(melvaro::payloads::CaptureToolIcon());
    QApplication::setApplicationName(QStringLiteral("SnapShot2"));
    melvaro::payloads::SnapShot2Window window;
    window.startSelection();
    return QApplication::exec();
}
