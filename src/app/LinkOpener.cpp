#include "app/LinkOpener.h"

#include "shared/DebugOutput.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace melvaro::app {

namespace {

const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https")};

} // namespace

LinkOpener::LinkOpener(QObject* parent) : QObject(parent) {
    for (const QString& scheme : kSchemes) {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
}

LinkOpener::~LinkOpener() {
    for (const QString& scheme : kSchemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

void LinkOpener::open(const QUrl& url) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Qt's own search for a browser, for this one address.
        QDesktopServices::unsetUrlHandler(url.scheme());
        QDesktopServices::openUrl(url);
        QDesktopServices::setUrlHandler(url.scheme(), this, "open");
        return;
    }
    QProcess process;
    process.setProgram(opener);
    process.setArguments({QString::fromLatin1(url.toEncoded())});
    process.setStandardInputFile(QProcess::nullDevice());
    if (!DiagnosticsWanted()) {
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.startDetached();
}

} // namespace melvaro::app
