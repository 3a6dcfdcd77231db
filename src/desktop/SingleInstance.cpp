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
    if (askRunningInstance()) {
        return Role::Secondary;
    }
    return listen() ? Role::Primary : Role::Alone;
}

bool SingleInstance::askRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectMs)) {
        return false; // nobody listens: no socket, or one left by a crash
    }
    socket.write(kActivateMessage);
    socket.waitForBytesWritten(kAnswerMs);
    // A running instance that does not answer in time is still running: a
    // second process on its profile would do more harm than a lost click.
    if (socket.bytesAvailable() == 0) {
        socket.waitForReadyRead(kAnswerMs);
    }
    return true;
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
    QTimer::singleShot(kIdleClientMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() >= kLongestMessage) {
                socket->abort();
            }
            return;
        }
        const QByteArray line = socket->readLine(kLongestMessage);
        if (line == kActivateMessage) {
            socket->write(kActivatedAnswer);
            socket->disconnectFromServer();
            emit activationRequested();
        } else {
            socket->abort();
        }
    });
}

} // namespace melvaro::desktop
