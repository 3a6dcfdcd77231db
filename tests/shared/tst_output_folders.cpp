#include "shared/OutputFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user other than the one running the test.
uid_t otherUser() {
    // The effective user can match only one of the two ids, so the result always differs from it.
    return ::geteuid() == 65534 ? 65533 : 65534;
}

// Rows name the expected place by kind because the real paths exist only once folders() has made
// its temporary directory.
enum class Export { Program, Documents, Home };
enum class Tool { Program, Cache };

} // namespace

// Registers the enums so they can be used as test data columns. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Export)
Q_DECLARE_METATYPE(Tool)

class OutputFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void folders_data();
    void folders();
};

void OutputFoldersTest::folders_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("documents"); // whether the user has a documents folder
    QTest::addColumn<Export>("exportTo");
    QTest::addColumn<Tool>("toolTo");

    // The only row in which the program's own folder is chosen: it exists, belongs to the user and
    // can be written.
    QTest::newRow("portable copy of the user") << "own" << true << Export::Program << Tool::Program;
    QTest::newRow("/usr/bin") << "/usr/bin" << true << Export::Documents << Tool::Cache;
    QTest::newRow("/usr/bin, no documents folder")
        << "/usr/bin" << false << Export::Home << Tool::Cache;
    QTest::newRow("root's folder") << "root" << true << Export::Documents << Tool::Cache;
    QTest::newRow("another user's folder open to all")
        << "foreign" << true << Export::Documents << Tool::Cache;
    QTest::newRow("read-only folder of the user")
        << "read-only" << true << Export::Documents << Tool::Cache;
    QTest::newRow("missing folder") << "missing" << true << Export::Documents << Tool::Cache;
}

void OutputFoldersTest::folders() {
    QFETCH(QString, kind);
    QFETCH(bool, documents);
    QFETCH(Export, exportTo);
    QFETCH(Tool, toolTo);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString home = base.filePath(QStringLiteral("home"));
    const QString documentsDir = base.filePath(QStringLiteral("home/文档"));
    const QString cache = base.filePath(QStringLiteral("home/.cache/melvaro"));
    QVERIFY(QDir().mkpath(home));
    if (documents) {
        QVERIFY(QDir().mkpath(documentsDir));
    }

    QString program = base.filePath(QStringLiteral("program"));
    if (kind == QLatin1String("own") || kind == QLatin1String("read-only") ||
        kind == QLatin1String("foreign")) {
        QVERIFY(QDir().mkpath(program));
    }
    if (kind.startsWith(QLatin1Char('/'))) {
        program = kind;
    } else if (kind == QLatin1String("root")) {
        if (::geteuid() == 0) {
            QSKIP("run as root, a folder of root is the user's own: checked as an ordinary user");
        }
        program = QStringLiteral("/etc");
    } else if (kind == QLatin1String("foreign")) {
        // Writable by everyone, so only the owner tells it apart.
        const QByteArray path = QFile::encodeName(program);
        if (::chown(path.constData(), otherUser(), otherUser()) != 0) {
            // An ordinary user cannot give a folder away; the shared temporary
            // folder of root is one such folder that it may write into.
            struct stat tmp {};
            if (::stat("/tmp", &tmp) != 0 || tmp.st_uid == ::geteuid() ||
                ::access("/tmp", W_OK) != 0) {
                QSKIP("no folder of another user that this user may write into");
            }
            program = QStringLiteral("/tmp");
        } else {
            QVERIFY(::chmod(path.constData(), 0777) == 0);
        }
    } else if (kind == QLatin1String("read-only")) {
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0555) == 0);
    }
    // Other programs come and go in the shared temporary folder (a display's
    // lock file, say): there only the choosers' own probes are looked for.
    const QStringList names = program == QLatin1String("/tmp")
                                  ? QStringList{QStringLiteral(".melvaro-*")}
                                  : QStringList();
    const auto entries = [&] {
        return QDir(program).entryList(names, QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    const QStringList before = entries();

    const QString exportFolder = melvaro::ChooseExportFolder(program, documentsDir, home);
    const QString toolFolder = melvaro::ChooseToolFolder(program, cache);

    switch (exportTo) {
    case Export::Program:
        QCOMPARE(exportFolder, program);
        break;
    case Export::Documents:
        QCOMPARE(exportFolder, documentsDir);
        break;
    case Export::Home:
        QCOMPARE(exportFolder, home);
        break;
    }
    QCOMPARE(toolFolder, toolTo == Tool::Program ? program : cache);
    if (toolTo == Tool::Cache) {
        QVERIFY(QFileInfo(cache).isDir());
        QCOMPARE(QFileInfo(cache).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
    // Choosing leaves nothing behind in the folder it judged.
    QCOMPARE(entries(), before);
    if (kind == QLatin1String("read-only")) {
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0700) == 0);
    }
}

QTEST_APPLESS_MAIN(OutputFoldersTest)
#include "tst_output_folders.moc"
