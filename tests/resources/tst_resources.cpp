#include "resources/Resources.h"
#include "shared/ByteSet.h"

#include <QImage>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

using melvaro::ByteSet;
namespace res = melvaro::res;

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Checks the block layout: dimension count 1, little-endian length, the bytes.
void verifyLayout(const ByteSet& set, const std::vector<std::uint8_t>& expected) {
    if (expected.empty()) {
        QVERIFY(set.isEmpty());
        QVERIFY(set.block() == nullptr);
        QVERIFY(set.data() == nullptr);
        QCOMPARE(set.size(), 0);
        QVERIFY(set.bytes().empty());
        return;
    }
    QVERIFY(!set.isEmpty());
    const std::uint8_t* block = set.block();
    QCOMPARE(le32(block), 1u);
    QCOMPARE(le32(block + 4), static_cast<std::uint32_t>(expected.size()));
    QCOMPARE(set.size(), static_cast<std::int32_t>(expected.size()));
    QCOMPARE(set.data(), block + ByteSet::kHeaderSize);
    QVERIFY(std::equal(set.bytes().begin(), set.bytes().end(), expected.begin(), expected.end()));
}

QImage decode(const ByteSet& set, const char* format) {
    return QImage::fromData(set.data(), set.size(), format);
}

// The frame header of a baseline JPEG (SOF0), if there is one before the scan.
struct JpegFrame {
    int precision, height, width, components;
};
std::optional<JpegFrame> baselineFrame(std::span<const std::uint8_t> b) {
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xDA || (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC)) {
            return std::nullopt; // scan reached, or a non-baseline frame
        }
        if (marker == 0xC0 && at + 10 <= b.size()) {
            return JpegFrame{b[at + 4], be16(&b[at + 5]), be16(&b[at + 7]), b[at + 9]};
        }
        at += 2 + be16(&b[at + 2]);
    }
    return std::nullopt;
}

enum class Format { Jpeg, Png, Ico };

struct Entry {
    const char* name;
    const ByteSet& (*get)();
    std::int32_t length; // 0 where the catalogue fixes none
    Format format;
    int width, height;
};

const std::array kCatalogue{
    Entry{"SkinPicture1", res::SkinPicture1, 481235, Format::Jpeg, 1600, 898},
    Entry{"SkinPicture2", res::SkinPicture2, 22846, Format::Jpeg, 1024, 640},
    Entry{"SkinPicture3", res::SkinPicture3, 87507, Format::Jpeg, 1024, 640},
    Entry{"SkinPicture4", res::SkinPicture4, 383, Format::Png, 131, 73},
    Entry{"SkinPicture5", res::SkinPicture5, 74014, Format::Jpeg, 777, 640},
    Entry{"SkinPicture6", res::SkinPicture6, 513, Format::Png, 131, 73},
    Entry{"FirstIcon", res::FirstIcon, 4286, Format::Ico, 32, 32},
    Entry{"SecondIcon", res::SecondIcon, 4286, Format::Ico, 32, 32},
    Entry{"FrameBackground", res::FrameBackground, 481235, Format::Jpeg, 1600, 898},
    Entry{"FrameTitleIcon", res::FrameTitleIcon, 0, Format::Png, 128, 128},
    Entry{"NavHomeIcon", res::NavHomeIcon, 0, Format::Ico, 64, 64},
    Entry{"NavMusicIcon", res::NavMusicIcon, 0, Format::Ico, 64, 64},
    Entry{"NavEditorIcon", res::NavEditorIcon, 0, Format::Ico, 64, 64},
    Entry{"NavSettingsIcon", res::NavSettingsIcon, 0, Format::Ico, 64, 64},
    Entry{"NavHelpIcon", res::NavHelpIcon, 0, Format::Ico, 48, 48},
    Entry{"NavConsoleIcon", res::NavConsoleIcon, 0, Format::Ico, 48, 48},
    Entry{"HomeGroupIcon", res::HomeGroupIcon, 0, Format::Png, 32, 32},
    Entry{"SettingsGroupIcon", res::SettingsGroupIcon, 0, Format::Png, 32, 32},
    Entry{"TrayIcon", res::TrayIcon, 0, Format::Ico, 32, 32},
    Entry{"ControlBarBackground", res::ControlBarBackground, 12613, Format::Jpeg, 1024, 640},
};

} // namespace

class TestResources : public QObject {
    Q_OBJECT

private slots:
    void byteSetLayout();
    void byteSetCopies();
    void byteSetEquality();
    void catalogue_data();
    void catalogue();
    void plainSkins_data();
    void plainSkins();
    void windowIcons_data();
    void windowIcons();
};

void TestResources::byteSetLayout() {
    const std::vector<std::uint8_t> abc{'a', 'b', 'c'};
    const std::vector<std::uint8_t> xy{0x00, 0xFF};
    const ByteSet a = ByteSet::fromBytes(abc);
    const ByteSet b = ByteSet::fromBytes(xy);
    const ByteSet none;
    const std::vector<std::uint8_t> zeros(70000, 0); // length needs three bytes

    struct Case {
        const char* name;
        ByteSet set;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"default", ByteSet(), {}},
        {"blank(0)", ByteSet::blank(0), {}},
        {"blank(-5)", ByteSet::blank(-5), {}},
        {"blank(1)", ByteSet::blank(1), {0}},
        {"blank(70000)", ByteSet::blank(70000), zeros},
        {"fromBytes(empty)", ByteSet::fromBytes({}), {}},
        {"fromBytes(abc)", ByteSet::fromBytes(abc), abc},
        {"join(empty, empty)", ByteSet::join(none, none), {}},
        {"join(a, empty)", ByteSet::join(a, none), abc},
        {"join(empty, b)", ByteSet::join(none, b), xy},
        {"join(a, b)", ByteSet::join(a, b), {'a', 'b', 'c', 0x00, 0xFF}},
        {"join(b, a)", ByteSet::join(b, a), {0x00, 0xFF, 'a', 'b', 'c'}},
    };
    for (const Case& c : cases) {
        verifyLayout(c.set, c.expected);
        if (QTest::currentTestFailed()) {
            QFAIL(c.name);
        }
        QCOMPARE(c.set.ownsBlock(), !c.expected.empty());
    }
}

void TestResources::byteSetCopies() {
    alignas(4) static const std::uint8_t block[] = {1, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD};
    const ByteSet constant = ByteSet::constant(block);

    auto owned = std::make_unique<ByteSet>(ByteSet::fromBytes(std::vector<std::uint8_t>{7, 8, 9}));
    const ByteSet deep(*owned);
    ByteSet assigned = constant;
    assigned = *owned;
    owned.reset(); // the copies must not share the freed block
    verifyLayout(deep, {7, 8, 9});
    verifyLayout(assigned, {7, 8, 9});
    QVERIFY(deep.ownsBlock());
    QVERIFY(deep.block() != assigned.block());

    struct Case {
        const char* name;
        ByteSet copy;
    };
    ByteSet reassigned = deep;
    reassigned = constant;
    const Case shared[] = {{"copy", ByteSet(constant)}, {"assigned", reassigned}};
    for (const Case& c : shared) {
        QVERIFY2(c.copy.block() == block, c.name);
        QVERIFY2(!c.copy.ownsBlock(), c.name);
        verifyLayout(c.copy, {0xAB, 0xCD});
    }

    const ByteSet emptyCopy(ByteSet{});
    QVERIFY(emptyCopy.isEmpty());
}

void TestResources::byteSetEquality() {
    alignas(4) static const std::uint8_t block[] = {1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'};
    const std::vector<std::uint8_t> hi{'h', 'i'};
    const std::vector<std::uint8_t> ho{'h', 'o'};
    const std::vector<std::uint8_t> hii{'h', 'i', 'i'};
    struct Case {
        const char* name;
        ByteSet a, b;
        bool equal;
    };
    const Case cases[] = {
        {"empty, empty", {}, ByteSet::blank(0), true},
        {"owned, constant", ByteSet::fromBytes(hi), ByteSet::constant(block), true},
        {"same length, other bytes", ByteSet::fromBytes(hi), ByteSet::fromBytes(ho), false},
        {"prefix", ByteSet::fromBytes(hi), ByteSet::fromBytes(hii), false},
        {"empty, zero byte", {}, ByteSet::blank(1), false},
    };
    for (const Case& c : cases) {
        QVERIFY2((c.a == c.b) == c.equal, c.name);
        QVERIFY2((c.b == c.a) == c.equal, c.name);
    }
}

void TestResources::catalogue_data() {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        QTest::newRow(kCatalogue[i].name) << static_cast<int>(i);
    }
}

void TestResources::catalogue() {
    QFETCH(int, row);
    const Entry& e = kCatalogue[static_cast<std::size_t>(row)];
    const ByteSet& set = e.get();

    QVERIFY(!set.isEmpty());
    QVERIFY(!set.ownsBlock());
    QCOMPARE(reinterpret_cast<std::uintptr_t>(set.block()) % 4, 0u);
    QCOMPARE(le32(set.block()), 1u);
    QCOMPARE(le32(set.block() + 4), static_cast<std::uint32_t>(set.size()));
    if (e.length != 0) {
        QCOMPARE(set.size(), e.length);
    }

    const auto b = set.bytes();
    const char* format = nullptr;
    switch (e.format) {
    case Format::Jpeg: {
        format = "JPEG";
        QCOMPARE(be16(b.data()), 0xFFD8);
        const auto frame = baselineFrame(b);
        QVERIFY2(frame.has_value(), "no baseline frame header");
        QCOMPARE(frame->precision, 8);
        QCOMPARE(frame->components, 3);
        QCOMPARE(frame->width, e.width);
        QCOMPARE(frame->height, e.height);
        break;
    }
    case Format::Png: {
        format = "PNG";
        constexpr std::array<std::uint8_t, 8> signature{0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1A, '\n'};
        QVERIFY(std::equal(signature.begin(), signature.end(), b.begin()));
        QCOMPARE(b[24], 8); // bits per channel
        break;
    }
    case Format::Ico:
        format = "ICO";
        QCOMPARE(le16(&b[0]), 0);
        QCOMPARE(le16(&b[2]), 1);   // icon, not cursor
        QCOMPARE(le16(&b[4]), 1);   // one image
        QCOMPARE(le16(&b[12]), 32); // bits per pixel
        QCOMPARE(le32(&b[14]) + le32(&b[18]), static_cast<std::uint32_t>(b.size()));
        break;
    }
    const QImage image = decode(set, format);
    QVERIFY2(!image.isNull(), "does not decode");
    QCOMPARE(image.size(), QSize(e.width, e.height));
}

void TestResources::plainSkins_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("colourType");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("skin4") << 4 << 2 << qRgb(0x71, 0xB3, 0xC1);
    QTest::newRow("skin6") << 6 << 6 << qRgba(0xDF, 0xC7, 0x70, 0xFF);
}

void TestResources::plainSkins() {
    QFETCH(int, which);
    QFETCH(int, colourType);
    QFETCH(QRgb, colour);
    const ByteSet& set = which == 4 ? res::SkinPicture4() : res::SkinPicture6();
    QCOMPARE(set.bytes()[25], colourType);
    const QImage image = decode(set, "PNG");
    QCOMPARE(image.hasAlphaChannel(), colourType == 6);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (argb.pixel(x, y) != colour) {
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(argb.pixel(x, y), 8, 16, QLatin1Char('0'))));
            }
        }
    }
}

void TestResources::windowIcons_data() {
    QTest::addColumn<bool>("first");
    QTest::newRow("FirstIcon") << true;
    QTest::newRow("SecondIcon") << false;
}

void TestResources::windowIcons() {
    QFETCH(bool, first);
    const auto b = (first ? res::FirstIcon() : res::SecondIcon()).bytes();
    QCOMPARE(b.size(), 4286u);
    // directory entry: 32x32, one plane, 32 bpp, 4264 bytes at offset 22
    QCOMPARE(b[6], 32);
    QCOMPARE(b[7], 32);
    QCOMPARE(le16(&b[10]), 1);
    QCOMPARE(le16(&b[12]), 32);
    QCOMPARE(le32(&b[14]), 4264u);
    QCOMPARE(le32(&b[18]), 22u);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows
    const std::uint8_t* bmp = &b[22];
    QCOMPARE(le32(bmp), 40u);
    QCOMPARE(le32(bmp + 4), 32u);
    QCOMPARE(le32(bmp + 8), 64u);
    QCOMPARE(le16(bmp + 12), 1);
    QCOMPARE(le16(bmp + 14), 32);
    QCOMPARE(le32(bmp + 16), 0u); // uncompressed

    int transparent = 0;
    for (std::size_t i = 0; i < 32 * 32; ++i) {
        const std::uint8_t alpha = bmp[40 + 4 * i + 3];
        transparent += alpha == 0;
        if (first && alpha != 255) {
            QFAIL(qPrintable(QStringLiteral("pixel %1 is not opaque").arg(i)));
        }
    }
    if (!first) {
        QVERIFY(transparent > 0);
        const QImage image = decode(res::SecondIcon(), "ICO");
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(16, 16)), 255);
    }
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
