/*
 * Tests the small shared helpers: conversion between text, byte arrays and byte sets, the
 * program's directory, reading and writing whole files, removal of format characters, the longest
 * line of a text and the texts for system errors. Most tests are a table of rows and a short
 * function that compares one call with the expected value. The file tests share one temporary
 * directory and keep apart by file name. The test runs without an application object, because
 * programDirectory() has to see the time before one exists.
 */
#include "shared/Files.h"
#include "shared/SystemErrors.h"
#include "shared/TextBytes.h"
#include "shared/TextLines.h"
#include "shared/UntrustedText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

using melvaro::ByteSet;

namespace {

ByteSet Bytes(const QByteArray& bytes) {
    return melvaro::ToByteSet(bytes);
}

} // namespace

class SharedTest : public QObject {
    Q_OBJECT

private slots:
    void textBytes_data();
    void textBytes();
    void byteArrayRoundTrip_data();
    void byteArrayRoundTrip();
    void programDirectory();
    void readBytes_data();
    void readBytes();
    void writeBytes_data();
    void writeBytes();
    void writeFailures_data();
    void writeFailures();
    void formatCharacters_data();
    void formatCharacters();
    void longestLine_data();
    void longestLine();
    void systemErrorTexts();

private:
    // Lives as long as the test object, so files made in a data function are still there when its
    // rows run. Removed with everything in it at the end.
    QTemporaryDir dir_;
};

void SharedTest::textBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("beforeNul");

    QTest::newRow("empty") << QByteArray() << QString() << QByteArray();
    QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("chinese") << QByteArray("音乐") << QStringLiteral("音乐") << QByteArray("音乐");
    // The explicit length keeps the inner NUL and what follows it; without it the literal would
    // end at the NUL and the row would test nothing.
    QTest::newRow("cut at nul") << QByteArray("ab\0cd", 5) << QStringLiteral("ab")
                                << QByteArray("ab");
    QTest::newRow("leading nul") << QByteArray("\0ab", 3) << QString() << QByteArray();
}

void SharedTest::textBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, beforeNul);

    QCOMPARE(melvaro::BytesToText(Bytes(bytes)), text);
    QCOMPARE(melvaro::BytesBeforeNul(Bytes(bytes)), beforeNul);
    // Text never carries a terminator into its bytes.
    const ByteSet back = melvaro::TextToBytes(text);
    // A text cut at a NUL converts back to the shortened bytes, so the round trip is compared with
    // beforeNul and not with the input.
    QCOMPARE(back.isEmpty(), text.isEmpty());
    QCOMPARE(melvaro::ToByteArray(back), beforeNul);
}

void SharedTest::byteArrayRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // Unlike the text conversions, these two must not stop at a NUL. The last byte is not valid
    // UTF-8, so a detour through text would show as well.
    QTest::newRow("inner nuls") << QByteArray("\0a\0\xff", 4);
}

void SharedTest::byteArrayRoundTrip() {
    QFETCH(QByteArray, bytes);
    const ByteSet set = melvaro::ToByteSet(bytes);
    QCOMPARE(set.isEmpty(), bytes.isEmpty());
    QCOMPARE(set.size(), bytes.size());
    QCOMPARE(melvaro::ToByteArray(set), bytes);
}

void SharedTest::programDirectory() {
    // The link /proc/self/exe leads to the running binary on Linux, which gives the directory
    // without asking Qt's application object.
    const QString expected =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    // Before the application object exists...
    QVERIFY(!QCoreApplication::instance());
    QCOMPARE(melvaro::GetProgramDirectory(), expected);
    // ...and with it.
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they are declared before it and
    // outlive it. The object goes at the end of this function, leaving the later tests without one
    // again.
    char name[] = "test_shared";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QCOMPARE(melvaro::GetProgramDirectory(), expected);
    QVERIFY(!expected.endsWith(QLatin1Char('/')));
    // Ties the directory to this very binary, so the test depends on the executable being called
    // test_shared.
    QVERIFY(QFileInfo::exists(expected + QStringLiteral("/test_shared")));
}

void SharedTest::readBytes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");

    QVERIFY(dir_.isValid());
    const QString withBytes = dir_.filePath(QStringLiteral("bytes.bin"));
    const QString empty = dir_.filePath(QStringLiteral("empty.bin"));
    QFile file(withBytes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Holds NULs and a byte that is not valid UTF-8, so stopping early or converting to text would
    // change the result. The count of 11 is needed because of the NULs.
    file.write(QByteArray("\0head\xfe\0tail", 11));
    file.close();
    // Opening for writing is enough to create the file with no bytes in it.
    QFile emptyFile(empty);
    QVERIFY(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.close();

    QTest::newRow("whole file") << withBytes << QByteArray("\0head\xfe\0tail", 11);
    QTest::newRow("empty file") << empty << QByteArray();
    // From here on nothing can be read, and the result is an empty set just as for an empty file.
    // Callers cannot tell the two apart from the return value.
    QTest::newRow("empty path") << QString() << QByteArray();
    QTest::newRow("missing") << dir_.filePath(QStringLiteral("missing")) << QByteArray();
    QTest::newRow("directory") << dir_.path() << QByteArray();
}

void SharedTest::readBytes() {
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    const ByteSet bytes = melvaro::ReadBytesFromFile(path);
    QCOMPARE(bytes.isEmpty(), expected.isEmpty());
    QCOMPARE(melvaro::ToByteArray(bytes), expected);
}

void SharedTest::writeBytes_data() {
    // Null and empty differ here: only a null array means that no file is made beforehand.
    QTest::addColumn<QByteArray>("before"); // null: the file does not exist yet
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("new file") << QByteArray() << QByteArray("\0new\xff", 5);
    // The old content is far longer than the new, so any of it left behind the new bytes would
    // show.
    QTest::newRow("truncates longer") << QByteArray(4096, 'o') << QByteArray("short");
    QTest::newRow("empty set empties") << QByteArray("old") << QByteArray();
}

void SharedTest::writeBytes() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);
    // The row's name is part of the file name, so no row finds a file left by another.
    const QString path = dir_.filePath(QStringLiteral("written-%1").arg(QTest::currentDataTag()));
    // The file is a local of this block, so it is closed and its bytes are on disk before the
    // function under test opens the same path.
    if (!before.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QVERIFY(melvaro::WriteBytesToFile(path, melvaro::ToByteSet(bytes)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void SharedTest::writeFailures_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    // Missing parent folders are not created; the write fails instead.
    QTest::newRow("missing directory") << dir_.filePath(QStringLiteral("no/such/file"));
    QTest::newRow("directory") << dir_.path();
    // This Linux device can be opened, but each write to it fails for lack of space. It shows that
    // errors after opening are reported too.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        QTest::newRow("disk full") << QStringLiteral("/dev/full");
    }
}

void SharedTest::writeFailures() {
    QFETCH(QString, path);
    // The data must not be empty, or the full device would have nothing to refuse.
    QVERIFY(!melvaro::WriteBytesToFile(path, melvaro::ToByteSet("data")));
}

void SharedTest::formatCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Builds the text from code points because these characters are invisible in source code.
    // Those above U+FFFF become surrogate pairs.
    const auto u = [](std::initializer_list<char32_t> codePoints) {
        QString s;
        for (char32_t c : codePoints) {
            s += QString::fromUcs4(&c, 1);
        }
        return s;
    };
    QTest::newRow("plain") << QStringLiteral("稻香 - 周杰伦") << QStringLiteral("稻香 - 周杰伦");
    // With the override in place "gnp.exe" would be displayed as "exe.png", hiding what kind of
    // file it is.
    QTest::newRow("right-to-left override") << u({0x202E}) + "gnp.exe" << QStringLiteral("gnp.exe");
    QTest::newRow("embeddings and pop")
        << u({0x202A, 'a', 0x202B, 'b', 0x202C, 0x202D}) << QStringLiteral("ab");
    QTest::newRow("isolates") << u({0x2066, 'x', 0x2067, 0x2068, 'y', 0x2069})
                              << QStringLiteral("xy");
    QTest::newRow("marks") << u({'a', 0x200E, 'b', 0x200F, 'c', 0x061C}) << QStringLiteral("abc");
    QTest::newRow("invisible joiners, byte-order mark, soft hyphen")
        << u({0xFEFF, 'h', 0x200B, 'i', 0x200D, 0x2060, 0x00AD}) << QStringLiteral("hi");
    // Each tag takes two UTF-16 units, so the filter has to judge pairs as whole code points and
    // remove both halves.
    QTest::newRow("tags beyond the first plane")
        << u({'v', 0xE0001, 0xE0041, 0xE007F, '1'}) << QStringLiteral("v1");
    // Guards against a filter that drops every surrogate pair in order to get rid of the tags.
    QTest::newRow("other characters beyond it stay")
        << u({0x1F3B5, 0x20000}) << u({0x1F3B5, 0x20000});
    QTest::newRow("controls are the caller's")
        << QStringLiteral("a\tb\n") << QStringLiteral("a\tb\n");
    QTest::newRow("lone surrogate stays") << QString(QChar(0xD800)) << QString(QChar(0xD800));
    QTest::newRow("empty") << QString() << QString();
}

void SharedTest::formatCharacters() {
    QFETCH(QString, text);
    // QTEST fetches the named column and compares it, so the expected value needs no QFETCH.
    QTEST(melvaro::WithoutFormatCharacters(text), "shown");
}

void SharedTest::longestLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("longest");
    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("one line") << QStringLiteral("abc") << qsizetype(3);
    QTest::newRow("longest last, no break at the end") << QStringLiteral("a\nbcd") << qsizetype(3);
    // Neither character of a CR LF pair counts towards the length, so the result is 4 and not 5.
    QTest::newRow("longest first") << QStringLiteral("abcd\r\nb\n") << qsizetype(4);
    QTest::newRow("carriage returns alone") << QStringLiteral("ab\rcde\rf") << qsizetype(3);
    // The separator ends the line: the parts are 2 and 1 long. In the row after this one the line
    // separator counts as a character, giving 2 + 1 + 2 = 5.
    QTest::newRow("paragraph separator")
        << QStringLiteral("ab") + QChar(0x2029) + "c" << qsizetype(2);
    // A line separator breaks a line within the paragraph, which is laid out whole.
    QTest::newRow("line separator does not end it")
        << QStringLiteral("ab") + QChar(0x2028) + "cd" << qsizetype(5);
    QTest::newRow("only breaks") << QStringLiteral("\n\r\n\r") << qsizetype(0);
}

void SharedTest::longestLine() {
    QFETCH(QString, text);
    QTEST(melvaro::LongestLine(text), "longest");
}

// Every error number gets a text; one without a Chinese text of its own
// keeps its number and the library's words, for a support question.
void SharedTest::systemErrorTexts() {
    int ownTexts = 0;
    // Goes past the last error number Linux defines, so numbers without a name of their own have
    // to yield a text as well.
    for (int error = 1; error < 140; ++error) {
        const QString text = melvaro::SystemErrorText(error);
        // U+4E00 begins the main block of Chinese characters, so this checks that the text opens
        // in Chinese even when the library's words follow.
        QVERIFY2(!text.isEmpty() && text.at(0).unicode() >= 0x4e00, qPrintable(text));
        // The number in the text marks the general form, which must then also quote strerror.
        if (text.contains(QString::number(error))) {
            QVERIFY2(text.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(text));
        } else {
            ++ownTexts;
        }
    }
    // Without a lower bound, an implementation that used the general form for every error would
    // pass.
    QVERIFY(ownTexts >= 15);
}

QTEST_APPLESS_MAIN(SharedTest)
#include "tst_shared.moc"
