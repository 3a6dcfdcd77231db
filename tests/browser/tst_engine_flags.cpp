// The web engine's flags as the program hands them on: features it switches
// off join the flags' one --disable-features list, whatever was there.
#include "browser/EngineFlags.h"

#include <QTest>

using namespace melvaro::browser;

class EngineFlagsTest : public QObject {
    Q_OBJECT

private slots:
    void featuresJoinTheOneSwitch_data() {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray mine = "--disable-features=HardwareMediaKeyHandling";
        QTest::newRow("no flags") << QByteArray() << mine;
        QTest::newRow("other flags kept in order")
            << QByteArray(" --disable-gpu  --lang=zh-CN ") << "--disable-gpu --lang=zh-CN " + mine;
        QTest::newRow("a list of its own")
            << QByteArray("--disable-gpu --disable-features=A,B --lang=zh-CN")
            << QByteArray("--disable-gpu --disable-features=A,B,HardwareMediaKeyHandling "
                          "--lang=zh-CN");
        QTest::newRow("two switches become one, in the first's place")
            << QByteArray("--disable-features=A --x --disable-features=B,A")
            << QByteArray("--disable-features=A,B,HardwareMediaKeyHandling --x");
        QTest::newRow("already off") << QByteArray("--disable-features=HardwareMediaKeyHandling,C")
                                     << QByteArray("--disable-features=HardwareMediaKeyHandling,C");
        QTest::newRow("empty list and empty items")
            << QByteArray("--disable-features= --disable-features=,D,,")
            << QByteArray("--disable-features=D,HardwareMediaKeyHandling");
        QTest::newRow("enabled features stay apart")
            << QByteArray("--enable-features=E") << "--enable-features=E " + mine;
    }
    void featuresJoinTheOneSwitch() {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, expected);
        QCOMPARE(WithFeaturesDisabled(flags, {"HardwareMediaKeyHandling"}), expected);
    }
};

QTEST_GUILESS_MAIN(EngineFlagsTest)
#include "tst_engine_flags.moc"
