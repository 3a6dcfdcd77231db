// The profile's storage as the engine finds it: no folder for blobs.
#include "browser/ProfileStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace melvaro::browser;

class ProfileStorageTest : public QObject {
    Q_OBJECT

private slots:
    // Whatever is at the blob folder's place, a private empty file ends up
    // there, and nothing outside the profile is touched.
    void keepBlobsOffDisk_data() {
        QTest::addColumn<QString>("there"); // what is at the place before
        QTest::newRow("nothing") << "";
        QTest::newRow("a folder of an earlier run") << "folder";
        QTest::newRow("a link to a folder elsewhere") << "link";
        QTest::newRow("the file already") << "file";
    }
    void keepBlobsOffDisk() {
        QFETCH(QString, there);
        QTemporaryDir profile;
        QTemporaryDir elsewhere;
        const QString place = profile.path() + QStringLiteral("/storage/blob_storage");
        const QString precious = elsewhere.path() + QStringLiteral("/precious");
        QFile keep(precious);
        QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write("x") == 1);
        keep.close();
        if (there == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(place + QStringLiteral("/0e4d/x")));
            QFile old(place + QStringLiteral("/0e4d/x/1"));
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("blob") == 4);
        } else if (there == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(profile.path() + QStringLiteral("/storage")));
            QVERIFY(QFile::link(elsewhere.path(), place));
        } else if (there == QLatin1String("file")) {
            QVERIFY(QDir().mkpath(profile.path() + QStringLiteral("/storage")));
            QFile file(place);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(KeepBlobsOffDisk(place));
        const QFileInfo info(place);
        QVERIFY(info.isFile() && !info.isSymLink());
        QCOMPARE(info.size(), qint64(0));
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(QFileInfo::exists(precious));
        QVERIFY(KeepBlobsOffDisk(place)); // again: kept
    }
};

QTEST_GUILESS_MAIN(ProfileStorageTest)
#include "tst_profile_storage.moc"
