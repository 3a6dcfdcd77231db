// The sites with ad blocking switched off, kept in the profile folder:
// whatever is found in the file's place, the start neither hangs nor reads
// without end, and a switch is kept in a regular file of our own, never
// written through a link to another file.
#include "browser/ContentFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/types.h>

using namespace melvaro::browser;

namespace {

const QString kFile = QStringLiteral("ad-blocking-off.txt");

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

class FilterSwitchesTest : public QObject {
    Q_OBJECT

private slots:
    void whatIsThere_data();
    void whatIsThere();
};

void FilterSwitchesTest::whatIsThere_data() {
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("readsOff"); // "off.example" found switched off
    QTest::addColumn<bool>("keepsNew"); // a new switch ends up in a regular file there

    QTest::newRow("nothing") << "" << false << true;
    QTest::newRow("our file") << "file" << true << true;
    QTest::newRow("a pipe") << "fifo" << false << false;
    QTest::newRow("a link to /dev/zero") << "zero" << false << true;
    QTest::newRow("a link to another file") << "link" << false << true;
    QTest::newRow("a link to nothing") << "dangling" << false << true;
    QTest::newRow("a folder") << "folder" << false << false;
    QTest::newRow("too large") << "large" << false << true;
}

void FilterSwitchesTest::whatIsThere() {
    QFETCH(QString, there);
    QFETCH(bool, readsOff);
    QFETCH(bool, keepsNew);
    QTemporaryDir profile;
    QTemporaryDir elsewhere;
    QVERIFY(profile.isValid() && elsewhere.isValid());
    const QString path = profile.filePath(kFile);
    const QString other = elsewhere.filePath(QStringLiteral("precious.txt"));
    const QByteArray precious = "off.example\nkeep me\n";
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(precious) == precious.size());
    }
    const QByteArray path8 = QFile::encodeName(path);
    if (there == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Off.Example.\nother.example\n") > 0);
    } else if (there == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path8.constData(), 0600), 0);
    } else if (there == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (there == QLatin1String("link")) {
        QVERIFY(QFile::link(other, path));
    } else if (there == QLatin1String("dangling")) {
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("gone")), path));
    } else if (there == QLatin1String("folder")) {
        QVERIFY(QDir(profile.path()).mkdir(kFile));
    } else if (there == QLatin1String("large")) {
        QFile file(path);
        const QByteArray line = "off.example\n";
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < (2 << 20) / line.size(); ++i) {
            QVERIFY(file.write(line) == line.size());
        }
    }

    // A pipe without a writer would block here, /dev/zero would never end.
    ContentFilter filter(profile.path());
    QCOMPARE(!filter.adsBlockedOn(QStringLiteral("off.example")), readsOff);
    QVERIFY(filter.adsBlockedOn(QStringLiteral("on.example")));

    filter.setAdsBlockedOn(QStringLiteral("New.Example"), false);
    QVERIFY(!filter.adsBlockedOn(QStringLiteral("new.example.")));
    QCOMPARE(contents(other), precious); // never written through
    const QFileInfo entry(path);
    QCOMPARE(entry.isFile() && !entry.isSymLink(), keepsNew);
    if (keepsNew) {
        const QByteArray expected =
            readsOff ? QByteArray("new.example\noff.example\nother.example\n") : "new.example\n";
        QCOMPARE(contents(path), expected);
        // And read back as written.
        ContentFilter again(profile.path());
        QVERIFY(!again.adsBlockedOn(QStringLiteral("new.example")));
    }
}

QTEST_GUILESS_MAIN(FilterSwitchesTest)
#include "tst_filter_switches.moc"
