#include "desktop/SingleInstance.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <cstdio>

namespace melvaro::desktop {

namespace {
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;
constexpr int kLockMs = 10000;
constexpr int kIdleClientMs = 3000;
constexpr qint64 kLongestMessage = 64;
// An ending instance is gone within seconds (its profile's end is bounded by
// three); shorter than the lock, which the later starts wait for meanwhile.
constexpr int kEndingWaitMs = 8000;

void warn(const char* what) {
    std::fprintf(stderr, "melvaro: %s\n", what);
}
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            serve(socket);
        }
    });
}

SingleInstance::Role SingleInstance::claim() {
    if (socketPath_.isEmpty()) {
        warn("the browser profile's folder cannot be trusted; a second start is not detected");
        return Role::Alone;
    }
    // Starts racing each other take turns: only one of them may find no
    // server and set one up. A lock left by a crashed start is taken over.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(kLockMs)) {
        warn("cannot take the start-up lock; a second start is not detected");
        return Role::Alone;
    }
    switch (askRunningInstance()) {
    case Answer::Running:
        return Role::Secondary;
    case Answer::Ending:
        // Asked once more: the instance has gone by now, or has not ended
        // in time and still holds the profile.
        if (askRunningInstance() != Answer::Nobody) {
            warn("the running program did not end in time; this start is handed to it");
            return Role::Secondary;
        }
        break;
    case Answer::Nobody:
        break;
    }
    return listen() ? Role::Primary : Role::Alone;
}

SingleInstance::Answer SingleInstance::askRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectMs)) {
        return Answer::Nobody; // nobody listens: no socket, or one left by a crash
    }
    socket.write(kActivateMessage);
    socket.waitForBytesWritten(kAnswerMs);
    // A running instance that does not answer in time is still running: a
    // second process on its profile would do more harm than a lost click.
    if (!socket.canReadLine()) {
        socket.waitForReadyRead(kAnswerMs);
    }
    if (socket.readLine(kLongestMessage) != kEndingAnswer) {
        return Answer::Running;
    }
    // The ending instance's connection closes as its process goes.
    if (socket.state() == QLocalSocket::ConnectedState) {
        socket.waitForDisconnected(kEndingWaitMs);
    }
    return Answer::Ending;
}

bool SingleInstance::listen() {
    // The folder is private, so a socket file there is ours: one left by a
    // crash is removed, never another user's. The start-up lock is held, so
    // no other start is listening meanwhile.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_)) {
        warn("cannot listen on the instance socket; a second start is not detected");
        return false;
    }
    return true;
}

void SingleInstance::serve(QLocalSocket* socket) {
    socket->setParent(this);
    socket->setReadBufferSize(kLongestMessage);
    // A client that says nothing is dropped.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    idle->start(kIdleClientMs);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() >= kLongestMessage) {
                socket->abort();
            }
            return;
        }
        const QByteArray line = socket->readLine(kLongestMessage);
        if (line == kActivateMessage && ending_) {
            // Kept open: the later start waits for it to close with us.
            socket->write(kEndingAnswer);
            socket->flush();
            idle->stop();
        } else if (line == kActivateMessage) {
            socket->write(kActivatedAnswer);
            socket->disconnectFromServer();
            emit activationRequested();
        } else {
            socket->abort();
        }
    });
}

} // namespace melvaro::desktop
