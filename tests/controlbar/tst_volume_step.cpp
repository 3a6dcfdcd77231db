// One volume key stroke on a sink's channels.
#include "controlbar/VolumeStep.h"

#include <QTest>

using namespace melvaro::controlbar;

using Channels = std::vector<std::uint32_t>;
// QTest stores column values in QVariant, so both types have to be known to the meta-type system
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Channels)
Q_DECLARE_METATYPE(VolumeKey)

class VolumeStepTest : public QObject {
    Q_OBJECT

private slots:
    void steps_data() {
        QTest::addColumn<Channels>("before");
        QTest::addColumn<VolumeKey>("key");
        QTest::addColumn<Channels>("after");
        const std::uint32_t half = kFullVolume / 2;
        QTest::newRow("up, stereo") << Channels{half, half} << VolumeKey::Up
                                    << Channels{half + kVolumeStep, half + kVolumeStep};
        QTest::newRow("down, stereo") << Channels{half, half} << VolumeKey::Down
                                      << Channels{half - kVolumeStep, half - kVolumeStep};
        QTest::newRow("up, clamped at full")
            << Channels{kFullVolume - 5} << VolumeKey::Up << Channels{kFullVolume};
        // An up stroke on a boosted sink lowers it: the limit applies to the result, not just to
        // the step.
        QTest::newRow("up, over full comes back to full")
            << Channels{kFullVolume * 3 / 2} << VolumeKey::Up << Channels{kFullVolume};
        QTest::newRow("down, clamped at zero") << Channels{5} << VolumeKey::Down << Channels{0};
        // With every channel at zero there is no balance to scale by, so each one takes the plain
        // step.
        QTest::newRow("up from silence")
            << Channels{0, 0} << VolumeKey::Up << Channels{kVolumeStep, kVolumeStep};
        // The louder channel takes the whole step and the other follows in proportion: 1000 and
        // 500 with a step of 20 become 1020 and 510. The product comes before the division, since
        // (half + step) / half alone would round to 1.
        QTest::newRow("balance kept")
            << Channels{half, half / 2} << VolumeKey::Up
            << Channels{half + kVolumeStep, (half / 2) * (half + kVolumeStep) / half};
        QTest::newRow("mute leaves the volume")
            << Channels{half, 7} << VolumeKey::Mute << Channels{half, 7};
        QTest::newRow("no channels") << Channels{} << VolumeKey::Up << Channels{};
    }

    void steps() {
        QFETCH(Channels, before);
        QFETCH(VolumeKey, key);
        QFETCH(Channels, after);
        QCOMPARE(SteppedChannels(before, key), after);
    }

    void fiftyStepsSpanTheScale() {
        Channels v{0};
        for (int i = 0; i < 50; ++i) {
            v = SteppedChannels(v, VolumeKey::Up);
        }
        // A step rounded down to a whole number loses less than one unit, hence the margin of 50.
        // On a scale of 65536 with steps of 1310, fifty steps reach 65500 and the next is cut to
        // full.
        QVERIFY(v[0] >= kFullVolume - 50 && v[0] <= kFullVolume);
        QCOMPARE(SteppedChannels(v, VolumeKey::Up)[0], kFullVolume);
    }
};

QTEST_APPLESS_MAIN(VolumeStepTest)
#include "tst_volume_step.moc"
