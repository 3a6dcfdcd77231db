#include "app/Application.h"
#include "app/Translations.h"
#include "browser/ProcessSetup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    melvaro::browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    melvaro::app::InstallChineseTranslations();
    QApplication::setApplicationName(QStringLiteral("melvaro"));
    melvaro::app::PrepareProcess();
    melvaro::app::Application melvaroApp;
    return melvaroApp.Run();
}
