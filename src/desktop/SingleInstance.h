#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace melvaro::desktop {

// One running program per browser profile. The first start listens on a
// local socket kept with the profile (InstanceSocketPath); a later start on
// the same profile connects, asks the running one to come forward and then
// ends, so two processes never share the profile. A later start from another
// display or session hands over too: the profile can serve one process only,
// and the running one is where the user's music plays.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the running instance
        Secondary, // another instance runs and was asked to come forward
        Alone,     // no trusted folder or socket: runs without the guard
    };

    // socketPath empty: no folder could be trusted, the program runs alone.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);

    // Decides the role; blocks for at most a few seconds (before the GUI).
    // A running instance that is ending is waited for, and this process
    // takes its place once it has gone.
    Role claim();
    QString socketPath() const { return socketPath_; }
    // The program is ending: a later start is told so instead of being
    // handed over, and waits until this process has gone.
    void endServing() { ending_ = true; }

signals:
    // A later start asked this instance to come forward.
    void activationRequested();

private:
    enum class Answer { Nobody, Running, Ending };
    Answer askRunningInstance();
    bool listen();
    void serve(class QLocalSocket* socket);

    QString socketPath_;
    QLocalServer server_;
    bool ending_ = false;
};

// The message a later start sends, and the running instance's answer.
inline constexpr char kActivateMessage[] = "activate\n";
inline constexpr char kActivatedAnswer[] = "ok\n";
// The answer of an instance that is ending; it keeps the connection open
// until it has gone.
inline constexpr char kEndingAnswer[] = "ending\n";

} // namespace melvaro::desktop
