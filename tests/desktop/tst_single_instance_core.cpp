// The one-instance guard without a GUI: which folders count as private, and
// the socket protocol between a running instance and a later start.
#include "desktop/InstanceSocket.h"
#include "desktop/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace melvaro::desktop;

namespace {

// Leaves a socket file behind with nobody listening, as a crash does.
bool leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()) + 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

// A later start, on a thread of its own: its claim blocks until the running
// instance, served by this thread's event loop, answers.
std::future<SingleInstance::Role> claimLater(const QString& path) {
    return std::async(std::launch::async, [path] {
        SingleInstance later(path);
        return later.claim();
    });
}

} // namespace

class SingleInstanceCoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString socketPath() const { return dir.filePath(QStringLiteral("instance")); }

private slots:
    void privateFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("own folder, 0700") << "private" << true;
        QTest::newRow("readable by others") << "0755" << false;
        QTest::newRow("group may write") << "0770" << false;
        QTest::newRow("link to a private folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("relative path") << "relative" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("another user's folder") << "foreign" << false;
    }
    void privateFolder() {
        QFETCH(QString, kind);
        QFETCH(bool, isPrivate);
        QTemporaryDir root;
        const QString priv = root.filePath(QStringLiteral("private"));
        QVERIFY(QDir().mkdir(priv));
        QVERIFY(::chmod(QFile::encodeName(priv).constData(), 0700) == 0);
        QString path = priv;
        if (kind == "0755" || kind == "0770") {
            QVERIFY(::chmod(QFile::encodeName(priv).constData(), kind.toUInt(nullptr, 8)) == 0);
        } else if (kind == "link") {
            path = root.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(priv, path));
        } else if (kind == "file") {
            path = root.filePath(QStringLiteral("file"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == "missing") {
            path = root.filePath(QStringLiteral("nothing"));
        } else if (kind == "relative") {
            path = QStringLiteral("private");
        } else if (kind == "empty") {
            path.clear();
        } else if (kind == "foreign") {
            if (::getuid() != 0) {
                QSKIP("needs root to give a folder to another user");
            }
            QVERIFY(::chown(QFile::encodeName(priv).constData(), 65534, 65534) == 0);
        }
        QCOMPARE(IsPrivateFolder(path), isPrivate);
    }

    void runtimeFolderIsTheUsersPrivateOne() {
        // run-test.sh gives each test a private XDG_RUNTIME_DIR.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY(IsPrivateFolder(runtime));
        QCOMPARE(InstanceSocketPath().value_or(QString()),
                 QDir::cleanPath(runtime) + QStringLiteral("/melvaro-instance"));
    }

    void untrustedRuntimeFolderFallsBackToOwnTempFolder() {
        QTemporaryDir shared;
        ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
        const std::optional<QString> folder = PrivateRuntimeFolder();
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(folder.has_value());
        QVERIFY(!folder->startsWith(shared.path()));
        QVERIFY(IsPrivateFolder(*folder));
    }

    void laterStartAsksTheRunningOne() {
        SingleInstance first(socketPath());
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        auto later = claimLater(socketPath());
        // The running instance answers from its event loop.
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 20000);
        QCOMPARE(later.get(), SingleInstance::Role::Secondary);
    }

    void staleSocketIsReplaced() {
        QVERIFY(leaveStaleSocket(socketPath()));
        SingleInstance first(socketPath());
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        auto later = claimLater(socketPath());
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 20000);
        QCOMPARE(later.get(), SingleInstance::Role::Secondary);
    }

    void strayClientsDoNotActivate_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown line") << QByteArray("quit\n");
        QTest::newRow("no line end, too long") << QByteArray(200, 'a');
        QTest::newRow("silence") << QByteArray();
    }
    void strayClientsDoNotActivate() {
        QFETCH(QByteArray, message);
        SingleInstance first(socketPath());
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QLocalSocket client;
        client.connectToServer(socketPath());
        QVERIFY(client.waitForConnected(5000));
        client.write(message);
        client.flush();
        // The running instance drops the client (at once, or when it stays silent).
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 20000);
        QCOMPARE(activated.count(), 0);
        QVERIFY(client.readAll().isEmpty());
    }

    void noSocketPathRunsAlone() {
        SingleInstance alone(dir.filePath(QStringLiteral("missing-folder/instance")));
        QCOMPARE(alone.claim(), SingleInstance::Role::Alone);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceCoreTest)
#include "tst_single_instance_core.moc"
