#pragma once

#include <QObject>
#include <QUrl>

namespace melvaro::app {

// Hands web addresses given to QDesktopServices::openUrl (the Settings
// page's links, the tray's web site item) to the desktop's opener, xdg-open,
// as Qt does here, but with the opener's standard error, which the browser it
// starts inherits, ours only while diagnostics are wanted and /dev/null
// otherwise. Both outlive the program, so nothing can read it later. Without
// xdg-open, Qt looks for a browser itself.
class LinkOpener : public QObject {
    Q_OBJECT
public:
    // Takes http and https addresses from now on; made once, by main.
    explicit LinkOpener(QObject* parent = nullptr);
    ~LinkOpener() override;
    LinkOpener(const LinkOpener&) = delete;
    LinkOpener& operator=(const LinkOpener&) = delete;

public slots:
    void open(const QUrl& url);
};

} // namespace melvaro::app
