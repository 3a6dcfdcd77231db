#pragma once

#include <QObject>
#include <QString>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace melvaro {

// The embedded browser: one persistent profile shared by every browser view
// of the program, so cookies and logins survive a restart.
class BrowserEngine : public QObject {
    Q_OBJECT
public:
    // storageDir empty: the user's data directory (XDG).
    explicit BrowserEngine(const QString& storageDir = {}, QObject* parent = nullptr);
    ~BrowserEngine() override;

    QWebEngineProfile* profile() const { return profile_; }
    QString storageDir() const { return storageDir_; }
    QWebEngineView* createView(QWidget* parent);

private:
    QString storageDir_;
    QWebEngineProfile* profile_ = nullptr;
};

} // namespace melvaro
