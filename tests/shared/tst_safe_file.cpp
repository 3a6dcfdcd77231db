// The safe writer of the export and the tool files: what it replaces and
// how, what it leaves alone, and why it fails.
#include "shared/SafeFile.h"
#include "support/Files.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace melvaro;
using test::readFile;
using test::writeFile;

Q_DECLARE_METATYPE(WriteRefusal)

namespace {

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                               QDir::System);
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

SafeWriteOptions optionsWith(int permissions, bool inPlace = false) {
    return {permissions < 0 ? std::nullopt : std::optional<mode_t>(mode_t(permissions)), true,
            inPlace};
}

// The process's umask for a scope.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

} // namespace

class SafeFileTest : public QObject {
    Q_OBJECT

private slots:
    void replace_data() {
        QTest::addColumn<QByteArray>("before"); // null: no file yet
        QTest::addColumn<int>("beforeMode");
        QTest::addColumn<int>("permissions"); // -1: unset
        QTest::addColumn<int>("mask");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("mode");
        QTest::newRow("new file, the umask's permissions")
            << QByteArray() << 0 << -1 << 022 << QByteArray("new") << 0644;
        QTest::newRow("new file, a private umask")
            << QByteArray() << 0 << -1 << 077 << QByteArray("new") << 0600;
        QTest::newRow("new program, its own permissions whatever the umask")
            << QByteArray() << 0 << 0755 << 077
            << QByteArray("\x7f"
                          "ELF")
            << 0755;
        QTest::newRow("replaced file keeps its permissions")
            << QByteArray(8192, 'o') << 0640 << -1 << 022 << QByteArray("short") << 0640;
        QTest::newRow("replaced file takes the given ones")
            << QByteArray("old") << 0640 << 0700 << 022 << QByteArray("new") << 0700;
        QTest::newRow("emptied") << QByteArray("old") << 0600 << -1 << 022 << QByteArray("")
                                 << 0600;
        QTest::newRow("binary") << QByteArray("old") << 0644 << -1 << 022
                                << QByteArray("\0a\r\n\xff", 5) << 0644;
    }
    // A new file in place of the old one: whoever still reads the old one
    // (a tool program running from it) keeps its bytes.
    void replace() {
        QFETCH(QByteArray, before);
        QFETCH(int, beforeMode);
        QFETCH(int, permissions);
        QFETCH(int, mask);
        QFETCH(QByteArray, bytes);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("导出.txt"));
        QFile old(path);
        if (!before.isNull()) {
            QVERIFY(writeFile(path, before));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(beforeMode)) == 0);
            QVERIFY(old.open(QIODevice::ReadOnly));
        }
        const Umask scope{mode_t(mask)};
        const std::optional<WriteFailure> failed =
            WriteFileSafely(path, bytes, optionsWith(permissions));
        QVERIFY2(!failed, qPrintable(QString::number(failed.value_or(WriteFailure{}).error)));
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(int(statOf(path).st_mode & 07777), mode);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("导出.txt")});
        if (old.isOpen()) {
            QCOMPARE(old.readAll(), before);
        }
    }

    void refusals_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("closedFolder"); // takes no new files
        QTest::addColumn<WriteRefusal>("refusal");
        QTest::newRow("link to a file of the user")
            << "link" << false << WriteRefusal::SymbolicLink;
        QTest::newRow("link, folder takes no new files")
            << "link" << true << WriteRefusal::SymbolicLink;
        QTest::newRow("dangling link") << "dangling" << false << WriteRefusal::SymbolicLink;
        QTest::newRow("another user's file") << "foreign" << false << WriteRefusal::OtherOwner;
        QTest::newRow("another user's file, folder takes no new files")
            << "foreign" << true << WriteRefusal::OtherOwner;
        QTest::newRow("named pipe") << "fifo" << true << WriteRefusal::NotRegularFile;
        QTest::newRow("folder") << "folder" << false << WriteRefusal::NotRegularFile;
    }
    // What another user may leave in a folder both can write to is refused,
    // by the check and by the writer, whichever way the writer would go: the
    // file a link points to keeps its bytes, and nothing is left beside it.
    void refusals() {
        QFETCH(QString, entry);
        QFETCH(bool, closedFolder);
        QFETCH(WriteRefusal, refusal);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString path = dir.filePath(QStringLiteral("CameraDll.dll"));
        const QString victim = elsewhere.filePath(QStringLiteral(".bashrc"));
        QVERIFY(writeFile(victim, "the user's own settings"));
        if (entry == QLatin1String("link")) {
            QVERIFY(QFile::link(victim, path));
        } else if (entry == QLatin1String("dangling")) {
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("made-by-the-writer")), path));
        } else if (entry == QLatin1String("foreign")) {
            QVERIFY(writeFile(path, "another user's file"));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
            if (!test::giveToOtherUser(path)) {
                MELVARO_SKIP_WITHOUT_ROOT("giving a file to another user needs root");
            }
        } else if (entry == QLatin1String("fifo")) {
            QVERIFY(test::makeFifo(path));
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        const QStringList before = entries(dir.path());
        const std::optional<WriteFailure> checked = CheckWriteTarget(path);
        QVERIFY(checked.has_value());
        QCOMPARE(checked->refusal, refusal);
        if (closedFolder) {
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        }
        const std::optional<WriteFailure> failed =
            WriteFileSafely(path, "planted?", optionsWith(-1, true));
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);
        QVERIFY(failed.has_value());
        QCOMPARE(failed->refusal, refusal);
        QCOMPARE(readFile(victim), QByteArray("the user's own settings"));
        QCOMPARE(entries(elsewhere.path()), QStringList{QStringLiteral(".bashrc")});
        QCOMPARE(entries(dir.path()), before);
        if (entry == QLatin1String("foreign")) {
            QCOMPARE(readFile(path), QByteArray("another user's file"));
        }
    }

    void closedFolder_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<bool>("written");
        QTest::newRow("in place allowed, file writable") << true << true << true;
        QTest::newRow("in place allowed, file read-only") << true << false << false;
        QTest::newRow("only by rename") << false << true << false;
    }
    // A folder that takes no new files: the user's own file in it is
    // written in place only when the caller allows it and the file may be
    // written, keeping its permissions; else it is left alone.
    void closedFolder() {
        QFETCH(bool, inPlace);
        QFETCH(bool, fileWritable);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        const QByteArray old("the earlier export, longer");
        QVERIFY(writeFile(path, old));
        const QByteArray name = QFile::encodeName(path);
        const QByteArray folder = QFile::encodeName(dir.path());
        QVERIFY(::chmod(name.constData(), fileWritable ? 0666 : 0444) == 0);
        QVERIFY(::chmod(folder.constData(), 0555) == 0);
        if (::geteuid() == 0) {
            // The file and folder are the unprivileged user's own, as they would be.
            QVERIFY(::chown(name.constData(), test::kNobody, test::kNobody) == 0);
            QVERIFY(::chown(folder.constData(), test::kNobody, test::kNobody) == 0);
        }
        const ino_t inode = statOf(path).st_ino;
        std::optional<WriteFailure> failed;
        {
            const test::Unprivileged user;
            failed = WriteFileSafely(path, "new", optionsWith(-1, inPlace));
        }
        QVERIFY(::chmod(folder.constData(), 0700) == 0);
        QCOMPARE(!failed.has_value(), written);
        QCOMPARE(readFile(path), written ? QByteArray("new") : old);
        QCOMPARE(statOf(path).st_ino, inode);
        QCOMPARE(int(statOf(path).st_mode & 07777), fileWritable ? 0666 : 0444);
        if (failed) {
            QCOMPARE(failed->refusal, WriteRefusal::None);
            QCOMPARE(failed->error, EACCES);
        }
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("out.txt")});
    }

    void systemFailures_data() {
        QTest::addColumn<QString>("path"); // below the test's folder
        QTest::addColumn<int>("error");
        QTest::newRow("missing folder") << "gone/out.txt" << ENOENT;
        QTest::newRow("path through a file") << "file/out.txt" << ENOTDIR;
    }
    void systemFailures() {
        QFETCH(QString, path);
        QFETCH(int, error);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "a file"));
        const QString target = dir.filePath(path);
        const std::optional<WriteFailure> checked = CheckWriteTarget(target);
        if (error == ENOENT) {
            QVERIFY(!checked.has_value()); // nothing there is fine to write
        } else {
            QVERIFY(checked.has_value());
            QCOMPARE(checked->refusal, WriteRefusal::None);
            QCOMPARE(checked->error, error);
        }
        SafeFileWriter writer(target);
        QVERIFY(!writer.write("x"));
        QCOMPARE(writer.failure().refusal, WriteRefusal::None);
        QCOMPARE(writer.failure().error, error);
        // Every later step fails the same way.
        QVERIFY(!writer.write("y"));
        QVERIFY(!writer.commit());
        QCOMPARE(writer.failure().error, error);
    }

    // Written, not yet renamed: the target is untouched, and a writer
    // dropped then leaves nothing behind.
    void droppedBeforeCommit() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SnapShot.exe"));
        QVERIFY(writeFile(path, "the earlier tool"));
        {
            SafeFileWriter writer(path, optionsWith(0755));
            QVERIFY(writer.write(QByteArray(100000, 'n')));
            QCOMPARE(readFile(path), QByteArray("the earlier tool"));
            QCOMPARE(entries(dir.path()).size(), 2);
        }
        QCOMPARE(readFile(path), QByteArray("the earlier tool"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("SnapShot.exe")});
    }
};

QTEST_GUILESS_MAIN(SafeFileTest)
#include "tst_safe_file.moc"
