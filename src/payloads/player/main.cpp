/*
 * Starts the Qt application, shows one player window and runs the event loop until the program
 * quits.
 */
#include "payloads/player/PlayerWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SorvanePlayer"));
    QApplication::setWindowIcon(melvaro::payloads::PlayerWindow::ProgramIcon());
    melvaro::payloads::PlayerWindow window;
    window.show();
    return QApplication::exec();
}
