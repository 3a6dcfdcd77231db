#include "payloads/player/PlayerMpris.h"
#include "payloads/player/PlayerWindow.h"
#include "shared/Translations.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

// Files and folders named on the command line are added to the playlist,
// as when dropped on the window.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SorvanePlayer"));
    QApplication::setWindowIcon(melvaro::payloads::PlayerWindow::ProgramIcon());
    melvaro::InstallChineseTranslations();
    melvaro::payloads::PlayerWindow window;
    melvaro::payloads::PlayerMpris mpris(window);
    if (!mpris.registerOnBus()) {
        std::fprintf(stderr, "SorvanePlayer: no session bus; the media keys will not reach the "
                             "player\n");
    }
    window.show();
    if (const QStringList paths = QApplication::arguments().mid(1); !paths.isEmpty()) {
        window.addPaths(paths);
    }
    return QApplication::exec();
}
