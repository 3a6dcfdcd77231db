// The space the profile's storage takes on disk, as the page store measures it.
#include "pageguard/PageStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace melvaro::pageguard;

class FolderDiskBytesTest : public QObject {
    Q_OBJECT

private slots:
    // Allocated blocks are counted, links are not followed, and a huge
    // folder is looked at only so far.
    void folderDiskBytes() {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        const QString root = dir.path();
        QVERIFY(QDir(root).mkpath(QStringLiteral("a/b")));
        QFile written(root + QStringLiteral("/a/b/written"));
        QVERIFY(written.open(QIODevice::WriteOnly));
        QVERIFY(written.write(QByteArray(4 << 20, 'x')) == (4 << 20));
        written.close();
        QFile sparse(root + QStringLiteral("/sparse"));
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(1) << 30));
        sparse.close();
        QFile big(elsewhere.path() + QStringLiteral("/big"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write(QByteArray(8 << 20, 'y')) == (8 << 20));
        big.close();
        QVERIFY(QFile::link(big.fileName(), root + QStringLiteral("/link")));
        QVERIFY(QFile::link(elsewhere.path(), root + QStringLiteral("/a/folderLink")));
        const qint64 used = FolderDiskBytes(root);
        QVERIFY2(used >= (qint64(4) << 20) && used < (qint64(5) << 20),
                 qPrintable(QString::number(used)));
        QCOMPARE(FolderDiskBytes(root + QStringLiteral("/missing")), qint64(0));

        QTemporaryDir many;
        for (int i = 0; i < 50; ++i) {
            QFile f(many.path() + QStringLiteral("/%1").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(64 << 10, 'z')) > 0);
        }
        QVERIFY(FolderDiskBytes(many.path(), 10) <= qint64(10) * (68 << 10));
        QVERIFY(FolderDiskBytes(many.path()) >= qint64(50) * (64 << 10));
    }
};

QTEST_GUILESS_MAIN(FolderDiskBytesTest)
#include "tst_folder_disk_bytes.moc"
