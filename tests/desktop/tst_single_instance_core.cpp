// The one-instance guard without a GUI: which folders count as private, and
// the socket protocol between a running instance and a later start.
#include "desktop/InstanceSocket.h"
#include "desktop/SingleInstance.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <memory>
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
    // The extra byte copies the terminating zero that QByteArray keeps after its data. The path
    // has to fit into sun_path, so callers pass a short one.
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()) + 1);
    // Binding creates the file and closing the descriptor does not remove it. As listen is not
    // called, a connection to it is refused, just as with a crashed instance. Binding fails if the
    // file already exists.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

// A later start, on a thread of its own: its claim blocks until the running
// instance, served by this thread's event loop, answers.
std::future<SingleInstance::Role> claimLater(const QString& path) {
    // The object is created, used and destroyed on the new thread. Callers must keep the event
    // loop running until the claim has been answered and call get() only then; calling it earlier
    // would block the very loop that has to answer.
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
                MELVARO_SKIP_WITHOUT_ROOT("needs root to give a folder to another user");
            }
            QVERIFY(::chown(QFile::encodeName(priv).constData(), 65534, 65534) == 0);
        }
        QCOMPARE(IsPrivateFolder(path), isPrivate);
    }

    void socketFollowsTheProfile_data() {
        QTest::addColumn<QString>("runtime"); // XDG_RUNTIME_DIR: "unset", "private", "shared"
        QTest::addColumn<QString>("temp");    // TMPDIR: "unset", "other"
        QTest::newRow("runtime folder set") << "private"
                                            << "unset";
        QTest::newRow("no runtime folder (su -, ssh)") << "unset"
                                                       << "unset";
        QTest::newRow("another temporary folder") << "unset"
                                                  << "other";
        QTest::newRow("runtime folder open to all") << "shared"
                                                    << "other";
    }

    // Every start on a profile arrives at the same socket, whatever its
    // environment.
    void socketFollowsTheProfile() {
        QFETCH(QString, runtime);
        QFETCH(QString, temp);
        // Nothing below dir exists on the first row, so InstanceSocketPath has to create the whole
        // chain of folders itself.
        const QString profile = dir.filePath(QStringLiteral("data/melvaro/browser"));
        const QString expected = profile + QStringLiteral("/instance");
        QTemporaryDir other;
        ::chmod(QFile::encodeName(other.path()).constData(), 0777);
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedTemp = qgetenv("TMPDIR");
        // The "private" row matches neither branch and runs with the variable as inherited.
        if (runtime == QLatin1String("unset")) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else if (runtime == QLatin1String("shared")) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other.path()));
        }
        if (temp == QLatin1String("other")) {
            qputenv("TMPDIR", QFile::encodeName(other.path()));
        } else {
            qunsetenv("TMPDIR");
        }
        const std::optional<QString> path = InstanceSocketPath(profile);
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // later tests would run with the changed environment.
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemp);
        // A missing path turns into an empty string here and fails the comparison, instead of
        // being read from an empty optional.
        QCOMPARE(path.value_or(QString()), expected);
        // A missing folder does not count as private, so this also proves that the folder was
        // created.
        QVERIFY(IsPrivateFolder(profile));
    }

    void untrustedProfileFolder_data() {
        QTest::addColumn<QString>("kind");
        // "profile" expects the socket inside the profile folder, "tmp" a per-user folder under
        // /tmp, and "none" no path at all.
        QTest::addColumn<QString>("socket"); // "profile", "tmp" or "none"
        QTest::newRow("own folder readable by others is made private") << "0755"
                                                                       << "profile";
        QTest::newRow("link to a private folder") << "link"
                                                  << "none";
        QTest::newRow("a file") << "file"
                                << "none";
        QTest::newRow("another user's folder") << "foreign"
                                               << "none";
        QTest::newRow("path too long for a socket") << "long"
                                                    << "tmp";
    }

    void untrustedProfileFolder() {
        QFETCH(QString, kind);
        QFETCH(QString, socket);
        QString profile = dir.filePath(QStringLiteral("profile-") + kind);
        const QByteArray name = QFile::encodeName(profile);
        if (kind == QLatin1String("0755")) {
            QVERIFY(::mkdir(name.constData(), 0755) == 0);
        } else if (kind == QLatin1String("link")) {
            const QString real = dir.filePath(QStringLiteral("real-profile"));
            QVERIFY(QDir().mkpath(real));
            QVERIFY(::chmod(QFile::encodeName(real).constData(), 0700) == 0);
            QVERIFY(QFile::link(real, profile));
        } else if (kind == QLatin1String("file")) {
            QFile file(profile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY(::mkdir(name.constData(), 0700) == 0);
            const uid_t other = ::getuid() == 65534 ? 65533 : 65534;
            if (::chown(name.constData(), other, other) != 0) {
                MELVARO_SKIP_WITHOUT_ROOT("needs root to give a folder to another user");
            }
        } else {
            profile = dir.filePath(QString(120, QLatin1Char('p')));
        }
        const std::optional<QString> path = InstanceSocketPath(profile);
        if (socket == QLatin1String("none")) {
            QVERIFY2(!path.has_value(), qPrintable(path.value_or(QString())));
        } else if (socket == QLatin1String("profile")) {
            QCOMPARE(path.value_or(QString()), profile + QStringLiteral("/instance"));
            QVERIFY(IsPrivateFolder(profile));
        } else {
            QVERIFY(path.has_value());
            const QString own = QStringLiteral("/tmp/melvaro-%1").arg(::getuid());
            QCOMPARE(QFileInfo(*path).path(), own);
            QVERIFY(IsPrivateFolder(own));
            QVERIFY(IsPrivateFolder(profile));
            // The same profile always gives the same name.
            QCOMPARE(InstanceSocketPath(profile), path);
            SingleInstance first(*path);
            QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        }
    }

    void laterStartAsksTheRunningOne() {
        SingleInstance first(socketPath());
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        // Connected before the later start exists, so its request cannot slip by uncounted.
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        auto later = claimLater(socketPath());
        // The running instance answers from its event loop.
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 20000);
        // By now the request has been seen, so waiting for the thread no longer keeps the event
        // loop from serving it.
        QCOMPARE(later.get(), SingleInstance::Role::Secondary);
    }

    // A start while the running instance ends is not handed to it: it waits
    // until that process has gone and then runs in its place.
    void laterStartWhileTheRunningOneEnds() {
        auto first = std::make_unique<SingleInstance>(socketPath());
        QCOMPARE(first->claim(), SingleInstance::Role::Primary);
        first->endServing();
        QSignalSpy activated(first.get(), &SingleInstance::activationRequested);
        auto later = claimLater(socketPath());
        // Answered, and the connection kept open.
        const auto answered = [&first] {
            const QList<QLocalSocket*> clients = first->findChildren<QLocalSocket*>();
            return clients.size() == 1 && clients[0]->bytesToWrite() == 0 &&
                   clients[0]->state() == QLocalSocket::ConnectedState;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 20000);
        QCOMPARE(later.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        first.reset(); // the process goes
        QCOMPARE(later.get(), SingleInstance::Role::Primary);
        QCOMPARE(activated.count(), 0);
    }

    void staleSocketIsReplaced() {
        QVERIFY(leaveStaleSocket(socketPath()));
        SingleInstance first(socketPath());
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        // A Primary role alone would not show that the new socket works; a later start getting
        // through on the same path does.
        auto later = claimLater(socketPath());
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 20000);
        QCOMPARE(later.get(), SingleInstance::Role::Secondary);
    }

    void strayClientsDoNotActivate_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown line") << QByteArray("quit\n");
        // Without a line end the reader could wait for more forever, so the length has to be
        // limited.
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
        // Works although the instance's event loop is not running at this point: the kernel
        // completes the connection for a listening socket.
        QVERIFY(client.waitForConnected(5000));
        client.write(message);
        // Sends the bytes now; the wait below then runs the loop that serves both ends on this
        // thread.
        client.flush();
        // The running instance drops the client (at once, or when it stays silent).
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 20000);
        // Checked only after the disconnect, when the instance has finished with the client. Any
        // earlier, a zero would prove nothing.
        QCOMPARE(activated.count(), 0);
        QVERIFY(client.readAll().isEmpty());
    }

    void noSocketPathRunsAlone() {
        // The folder does not exist, so no socket can be created there. The claim reports this as
        // a role of its own, neither Primary nor Secondary.
        SingleInstance alone(dir.filePath(QStringLiteral("missing-folder/instance")));
        QCOMPARE(alone.claim(), SingleInstance::Role::Alone);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceCoreTest)
#include "tst_single_instance_core.moc"
