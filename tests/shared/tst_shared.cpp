#include "shared/Files.h"
#include "shared/TextBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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

private:
    QTemporaryDir dir_;
};

void SharedTest::textBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("beforeNul");

    QTest::newRow("empty") << QByteArray() << QString() << QByteArray();
    QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("chinese") << QByteArray("音乐") << QStringLiteral("音乐") << QByteArray("音乐");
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
    QCOMPARE(back.isEmpty(), text.isEmpty());
    QCOMPARE(melvaro::ToByteArray(back), beforeNul);
}

void SharedTest::byteArrayRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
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
    const QString expected =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    // Before the application object exists...
    QVERIFY(!QCoreApplication::instance());
    QCOMPARE(melvaro::GetProgramDirectory(), expected);
    // ...and with it.
    int argc = 1;
    char name[] = "test_shared";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QCOMPARE(melvaro::GetProgramDirectory(), expected);
    QVERIFY(!expected.endsWith(QLatin1Char('/')));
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
    file.write(QByteArray("\0head\xfe\0tail", 11));
    file.close();
    QFile emptyFile(empty);
    QVERIFY(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.close();

    QTest::newRow("whole file") << withBytes << QByteArray("\0head\xfe\0tail", 11);
    QTest::newRow("empty file") << empty << QByteArray();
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
    QTest::addColumn<QByteArray>("before"); // null: the file does not exist yet
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("new file") << QByteArray() << QByteArray("\0new\xff", 5);
    QTest::newRow("truncates longer") << QByteArray(4096, 'o') << QByteArray("short");
    QTest::newRow("empty set empties") << QByteArray("old") << QByteArray();
}

void SharedTest::writeBytes() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);
    const QString path = dir_.filePath(QStringLiteral("written-%1").arg(QTest::currentDataTag()));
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
    QTest::newRow("missing directory") << dir_.filePath(QStringLiteral("no/such/file"));
    QTest::newRow("directory") << dir_.path();
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        QTest::newRow("disk full") << QStringLiteral("/dev/full");
    }
}

void SharedTest::writeFailures() {
    QFETCH(QString, path);
    QVERIFY(!melvaro::WriteBytesToFile(path, melvaro::ToByteSet("data")));
}

QTEST_APPLESS_MAIN(SharedTest)
#include "tst_shared.moc"
