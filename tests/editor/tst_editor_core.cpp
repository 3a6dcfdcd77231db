#include "editor/AtomicFile.h"
#include "editor/FileFailure.h"
#include "editor/TextDecoding.h"
#include "support/Files.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using melvaro::test::readFile;
using melvaro::test::writeFile;

// Lists names of non-folders, sorted, so two calls can be compared directly. Hidden brings in dot
// files such as a leftover temporary one; System brings in pipes and dangling links, which
// plantedEntries puts there.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

using melvaro::test::kNobody;
using melvaro::test::Unprivileged;

} // namespace

// Qt Test runs the private slots in this order and calls a slot named with _data to fill the table
// for the test of the same name, not as a test itself.
class EditorCoreTest : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void replace_data();
    void replace();
    void interruptedBeforeRename();
    void replaceFailsWithReason();
    void closedFolder_data();
    void closedFolder();
    void plantedEntries_data();
    void plantedEntries();
    void failureReasons_data();
    void failureReasons();
};

void EditorCoreTest::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // U+4E2D 中, U+6587 文, U+20000 𠀀 (a surrogate pair in UTF-16)
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("plain text\r\n") << QStringLiteral("plain text\r\n");
    QTest::newRow("utf-8") << QByteArray("\xe4\xb8\xad\xe6\x96\x87") << QStringLiteral("中文");
    QTest::newRow("utf-8 bom") << QByteArray("\xef\xbb\xbf\xe4\xb8\xad") << QStringLiteral("中");
    QTest::newRow("utf-8 bom only") << QByteArray("\xef\xbb\xbf") << QString();
    // The literal is split because a hex escape takes as many hex digits as follow: "\xbfab" would
    // be read as one escape. The explicit length, here 3 + 5 = 8, keeps the bytes after the zero,
    // where a plain char pointer would end.
    QTest::newRow("utf-8 bom, zero byte") << QByteArray("\xef\xbb\xbf"
                                                        "ab\0cd",
                                                        8)
                                          << QStringLiteral("ab");
    // After the mark come 41 00, 2D 4E and the pair 40 D8 00 DC, low byte first. U+20000 less
    // 0x10000 is 0x10000; its upper ten bits are 0x40 and its lower ten 0, which gives D840 DC00.
    QTest::newRow("utf-16 le") << QByteArray("\xff\xfe"
                                             "A\0\x2d\x4e\x40\xd8\x00\xdc",
                                             10)
                               << QStringLiteral("A中\U00020000");
    QTest::newRow("utf-16 be") << QByteArray("\xfe\xff\0A\x4e\x2d\xd8\x40\xdc\x00", 10)
                               << QStringLiteral("A中\U00020000");
    // In UTF-16 the text ends at a zero character, two zero bytes on a character boundary, and not
    // at the first zero byte, which is merely the upper half of "a".
    QTest::newRow("utf-16 le, zero char") << QByteArray("\xff\xfe"
                                                        "a\0\0\0b\0",
                                                        8)
                                          << QStringLiteral("a");
    // Without a byte-order mark: a zero at every other byte of the first line.
    QTest::newRow("utf-16 le, no mark")
        << QByteArray("H\0i\0\r\0\n\0\x2d\x4e", 10) << QStringLiteral("Hi\r\n中");
    QTest::newRow("utf-16 be, no mark")
        << QByteArray("\0H\0i\0\n\x4e\x2d", 8) << QStringLiteral("Hi\n中");
    QTest::newRow("utf-16 le, no mark, zero char")
        << QByteArray("a\0b\0\0\0c\0", 8) << QStringLiteral("ab");
    // The fifth byte is half a character. It becomes U+FFFD instead of being dropped or spoiling
    // the characters before it.
    QTest::newRow("utf-16 le, no mark, odd length")
        << QByteArray("a\0b\0c", 5) << QStringLiteral("ab\uFFFD");
    // The first line, "ab", holds no zero, so the bytes are not taken for UTF-16; the zero in the
    // second line then ends the text.
    QTest::newRow("zero in a later line") << QByteArray("ab\n\0c", 5) << QStringLiteral("ab\n");
    // Zeros at offsets 1, 3 and 6 fall on both odd and even places, which fits neither byte order.
    // The bytes are read as single-byte text that ends at offset 1.
    QTest::newRow("zeros not alternating") << QByteArray("a\0b\0cd\0e", 8) << QStringLiteral("a");
    QTest::newRow("gb18030") << QByteArray("\xc4\xe3\xba\xc3, world")
                             << QStringLiteral("你好, world");
    QTest::newRow("gb18030 four-byte")
        << QByteArray("\x95\x32\x82\x36\xa2\xe3") << QStringLiteral("\U00020000€");
    // A UTF-8 sequence cut short is not valid UTF-8.
    QTest::newRow("utf-8 cut mid-character") << QByteArray("a\xe4\xb8") << QStringLiteral("a涓");
    QTest::newRow("zero byte") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    QTest::newRow("leading zero byte") << QByteArray("\0ab", 3) << QString();
    // The cut at the zero comes before the choice of encoding. D6 D0 is not valid UTF-8 and, if it
    // counted, would push the first three bytes into GB18030 as well.
    QTest::newRow("gb18030 after zero byte ignored")
        << QByteArray("\xe4\xb8\xad\0\xd6\xd0", 6) << QStringLiteral("中");
    QTest::newRow("gb18030 before zero byte")
        << QByteArray("\xd6\xd0\0x", 4) << QStringLiteral("中");
}

void EditorCoreTest::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(melvaro::editor::DecodeImportedText(bytes), text);
}

void EditorCoreTest::replace_data() {
    QTest::addColumn<QByteArray>("before"); // null: no file yet
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("new file") << QByteArray() << QByteArray("new");
    // QByteArray("") is empty but not null, and replace() tells the two apart with isNull(): a
    // null "before" means no file, an empty one would mean a file of zero bytes.
    QTest::newRow("new empty file") << QByteArray() << QByteArray("");
    // 8192 bytes give way to 5, so a tail of the old file left behind would show in the
    // comparison.
    QTest::newRow("replaces longer") << QByteArray(8192, 'o') << QByteArray("short");
    QTest::newRow("empties") << QByteArray("old") << QByteArray("");
    QTest::newRow("binary") << QByteArray("old") << QByteArray("\0a\r\n\xff", 5);
}

void EditorCoreTest::replace() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    if (!before.isNull()) {
        QVERIFY(writeFile(path, before));
    }
    const melvaro::editor::WriteResult result = melvaro::editor::ReplaceFile(path, bytes);
    QVERIFY2(result.ok, qPrintable(melvaro::editor::FailureReason(result.failure)));
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(readFile(path), bytes);
    // The target has to be the sole entry: a temporary file used on the way must be gone after
    // success too.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("out.txt")});
}

void EditorCoreTest::interruptedBeforeRename() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    const QByteArray old("the earlier export");
    QVERIFY(writeFile(path, old));
    {
        melvaro::editor::AtomicFileWriter writer(path);
        QVERIFY(writer.write(QByteArray(100000, 'n')));
        // Written and flushed, not yet renamed: the new bytes sit in a
        // temporary file beside the target (unnamed where the file system
        // allows), and the target is untouched.
        QCOMPARE(readFile(path), old);
    } // dropped here, as by a failure before the rename
    QCOMPARE(readFile(path), old);
    // Compared after the writer is gone, since a named temporary file may rightly stand beside the
    // target while the writer lives.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("out.txt")});
}

void EditorCoreTest::replaceFailsWithReason() {
    QTemporaryDir dir;
    // The folder "gone" is never made, so the failure concerns the parent folder and not the file.
    const melvaro::editor::WriteResult result =
        melvaro::editor::ReplaceFile(dir.filePath(QStringLiteral("gone/out.txt")), "x");
    QVERIFY(!result.ok);
    QCOMPARE(result.failure, melvaro::editor::FileFailure::NoSuchFolder);
}

void EditorCoreTest::closedFolder_data() {
    QTest::addColumn<bool>("fileWritable");
    QTest::newRow("writable file is written in place") << true;
    QTest::newRow("read-only file stays") << false;
}

// A folder that takes no new files (a shared program folder, say): the export
// file in it is written in place when it may be written, else left alone.
void EditorCoreTest::closedFolder() {
    QFETCH(bool, fileWritable);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    QVERIFY(writeFile(path, "the earlier export, longer"));
    // The modes are set while the folder still accepts new files; 0555 on the folder then allows
    // listing and entering but no creating, renaming or deleting.
    QVERIFY(chmod(QFile::encodeName(path).constData(), fileWritable ? 0666 : 0444) == 0);
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
    // Needed as root: files made by root would belong to someone other than the caller below, and
    // ReplaceFile refuses another user's file, as plantedEntries expects.
    if (geteuid() == 0) {
        // The file and folder are the unprivileged user's own, as they would be.
        QVERIFY(chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
        QVERIFY(chown(QFile::encodeName(dir.path()).constData(), kNobody, kNobody) == 0);
    }

    melvaro::editor::WriteResult result;
    {
        // The inner block limits the switched identity to the one call under test; the clean-up
        // and the checks run as the original user again.
        const Unprivileged user;
        result = melvaro::editor::ReplaceFile(path, "new");
    }
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);

    QCOMPARE(result.ok, fileWritable);
    // "new" has 3 bytes and the earlier text 26, so writing in place also has to shorten the file,
    // or the old text would go on after the third byte.
    QCOMPARE(readFile(path),
             fileWritable ? QByteArray("new") : QByteArray("the earlier export, longer"));
    if (!fileWritable) {
        QCOMPARE(result.failure, melvaro::editor::FileFailure::NoPermission);
    }
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("out.txt")});
}

void EditorCoreTest::plantedEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("closedFolder"); // takes no new files: the in-place way
    QTest::addColumn<QString>("reason");

    QTest::newRow("link to a file of the user")
        << "link" << false << QStringLiteral("该路径是一个符号链接。");
    QTest::newRow("link, folder takes no new files")
        << "link" << true << QStringLiteral("该路径是一个符号链接。");
    QTest::newRow("dangling link")
        << "dangling" << false << QStringLiteral("该路径是一个符号链接。");
    QTest::newRow("another user's file")
        << "foreign" << false << QStringLiteral("该文件属于其他用户。");
    QTest::newRow("another user's file, folder takes no new files")
        << "foreign" << true << QStringLiteral("该文件属于其他用户。");
    QTest::newRow("named pipe") << "fifo" << true << QStringLiteral("不是普通文件。");
    QTest::newRow("folder") << "folder" << false << QStringLiteral("不是普通文件。");
}

// What another user may leave in a folder both can write to (the program
// folder of a shared copy, say) never turns the export into a write
// elsewhere: the entry is refused, the file it points to keeps its bytes, and
// nothing is left beside it.
void EditorCoreTest::plantedEntries() {
    QFETCH(QString, entry);
    QFETCH(bool, closedFolder);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(QStringLiteral("编辑器文本.txt"));
    const QString victim = elsewhere.filePath(QStringLiteral(".bashrc"));
    QVERIFY(writeFile(victim, "the user's own settings"));
    const QByteArray target = QFile::encodeName(path);
    if (entry == QLatin1String("link")) {
        QVERIFY(QFile::link(victim, path));
    } else if (entry == QLatin1String("dangling")) {
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("made-by-the-export")), path));
    } else if (entry == QLatin1String("foreign")) {
        QVERIFY(writeFile(path, "another user's file"));
        const uid_t other = geteuid() == kNobody ? kNobody - 1 : kNobody;
        if (chown(target.constData(), other, other) != 0) {
            MELVARO_SKIP_WITHOUT_ROOT("giving a file to another user needs root");
        }
        QVERIFY(chmod(target.constData(), 0666) == 0);
    } else if (entry == QLatin1String("fifo")) {
        QVERIFY(melvaro::test::makeFifo(path));
    } else {
        QVERIFY(QDir().mkdir(path));
    }
    const QStringList before = entries(dir.path());
    if (closedFolder) {
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
    }
    const melvaro::editor::WriteResult result = melvaro::editor::ReplaceFile(path, "planted?");
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);

    QVERIFY(!result.ok);
    QCOMPARE(melvaro::editor::FailureReason(result.failure), reason);
    QCOMPARE(readFile(victim), QByteArray("the user's own settings"));
    QCOMPARE(entries(elsewhere.path()), QStringList{QStringLiteral(".bashrc")});
    QCOMPARE(entries(dir.path()), before);
    if (entry == QLatin1String("foreign")) {
        QCOMPARE(readFile(path), QByteArray("another user's file"));
    }
}

void EditorCoreTest::failureReasons_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("reading");
    QTest::addColumn<QString>("reason");
    // ENOENT is the one code listed for both directions. A read misses the file itself, while a
    // write would create the file, so what is missing must be its folder.
    QTest::newRow("missing file") << ENOENT << true << QStringLiteral("文件不存在。");
    QTest::newRow("missing folder") << ENOENT << false << QStringLiteral("文件夹不存在。");
    QTest::newRow("path through a file") << ENOTDIR << false << QStringLiteral("文件夹不存在。");
    QTest::newRow("permission") << EACCES << true << QStringLiteral("没有访问权限。");
    QTest::newRow("read-only disk") << EROFS << false << QStringLiteral("没有访问权限。");
    QTest::newRow("disk full") << ENOSPC << false << QStringLiteral("磁盘空间不足。");
    // Shares its text with a full disk. The page test relies on this when it imitates a full disk
    // with a file size limit.
    QTest::newRow("size limit") << EFBIG << false << QStringLiteral("磁盘空间不足。");
    QTest::newRow("folder") << EISDIR << true << QStringLiteral("不是普通文件。");
    QTest::newRow("other") << EIO << true << QStringLiteral("读写文件时出错。");
}

void EditorCoreTest::failureReasons() {
    QFETCH(int, error);
    QFETCH(bool, reading);
    using namespace melvaro::editor;
    // QTEST compares against the named column itself, which is why "reason" is not fetched above.
    QTEST(FailureReason(FailureFromErrno(error, reading ? FileAccess::Read : FileAccess::Write)),
          "reason");
}

// No application object is created, so code called from these tests must not depend on one.
QTEST_APPLESS_MAIN(EditorCoreTest)
#include "tst_editor_core.moc"
