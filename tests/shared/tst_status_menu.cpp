/*
 * Tests the functions that turn the tray menu's entries into ids, property maps and records, and
 * the icon's pixels into bytes. They are plain functions from values to values, so no tray, bus or
 * window is needed. The expected maps are compared whole, which means that an extra property fails
 * a row just as a missing one does.
 */
#include "shared/StatusMenu.h"

#include <QTest>
#include <array>

using namespace melvaro;

class StatusMenuTest : public QObject {
    Q_OBJECT

private slots:
    void entryProperties_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<bool>("choosable");

        // Turns pairs of key and value into a map, so each row can state its expected properties
        // in place.
        const auto map = [](std::initializer_list<std::pair<const char*, QVariant>> pairs) {
            QVariantMap m;
            for (const auto& [key, value] : pairs) {
                m.insert(QString::fromLatin1(key), value);
            }
            return m;
        };
        QTest::newRow("item")
            << "关于Melvaro音乐" << false << false << QStringList{}
            << map({{"label", "关于Melvaro音乐"}, {"enabled", true}, {"visible", true}}) << true;
        QTest::newRow("disabled title")
            << "Melvaro Music 3.2.5.0" << true << false << QStringList{}
            << map({{"label", "Melvaro Music 3.2.5.0"}, {"enabled", false}, {"visible", true}})
            << false;
        // Hidden entries keep enabled at true; being hidden is enough to make them impossible to
        // choose.
        QTest::newRow("hidden")
            << "回到Melvaro音乐" << false << true << QStringList{}
            << map({{"label", "回到Melvaro音乐"}, {"enabled", true}, {"visible", false}}) << false;
        // A caption of "-" stands for a separator: it gets a type instead of a label and cannot be
        // chosen, although it is enabled and visible.
        QTest::newRow("separator")
            << "-" << false << false << QStringList{}
            << map({{"type", "separator"}, {"enabled", true}, {"visible", true}}) << false;
        // A single underscore in a menu label marks the access key, so a literal one has to be
        // doubled.
        QTest::newRow("underscore kept literal")
            << "a_b" << false << false << QStringList{}
            << map({{"label", "a__b"}, {"enabled", true}, {"visible", true}}) << true;
        // Only the named properties come back, and a name the entry has no value for is left out.
        // The empty lists in the rows above ask for everything.
        QTest::newRow("asked for some")
            << "退出Melvaro音乐" << true << false << QStringList{"enabled", "icon-name"}
            << map({{"enabled", false}}) << false;
    }
    void entryProperties() {
        QFETCH(QString, caption);
        QFETCH(bool, disabled);
        QFETCH(bool, hidden);
        QFETCH(QStringList, names);
        QFETCH(QVariantMap, properties);
        QFETCH(bool, choosable);
        const MenuEntry entry{caption, disabled, hidden};
        QCOMPARE(MenuEntryProperties(entry, names), properties);
        QCOMPARE(MenuEntryChoosable(entry), choosable);
    }

    void idsAndRecords() {
        const std::array<MenuEntry, 3> entries{
            {{"Melvaro Music 3.2.5.0", true}, {"-"}, {"退出Melvaro音乐"}}};
        const std::vector<MenuRecord> records = MenuRecords(entries, {"label"});
        QCOMPARE(records.size(), std::size_t(3));
        for (std::size_t i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i].id, MenuEntryId(i));
            // Index to id and back has to give the same index, since a chosen item is reported by
            // its id alone.
            QCOMPARE(MenuEntryIndex(records[i].id, entries.size()), std::optional(i));
        }
        QCOMPARE(records[0].properties, (QVariantMap{{"label", "Melvaro Music 3.2.5.0"}}));
        // The separator has no label, so its record stays in the list with an empty map. Dropping
        // it would shift the later entries.
        QCOMPARE(records[1].properties, QVariantMap{});
        // The root and ids beyond the items name no item.
        for (const int id : {kMenuRootId, -1, 4}) {
            QCOMPARE(MenuEntryIndex(id, entries.size()), std::nullopt);
        }
        QCOMPARE(MenuRootProperties(),
                 (QVariantMap{{QStringLiteral("children-display"), QStringLiteral("submenu")}}));
        // The root has no label either, and the filter by name applies to it as well.
        QCOMPARE(MenuRootProperties({"label"}), QVariantMap{});
    }

    void argbBytes() {
        // Each pixel must come out as alpha, red, green, blue whatever the machine's byte order. A
        // plain copy on a little-endian machine would start the first pixel with 30 20 10 ff.
        const std::array<std::uint32_t, 3> pixels{0xff102030u, 0x80ff0001u, 0x00000000u};
        // The length is given because the last pixel consists of NULs, which would otherwise end
        // the array after 8 bytes.
        const QByteArray expected("\xff\x10\x20\x30"
                                  "\x80\xff\x00\x01"
                                  "\x00\x00\x00\x00",
                                  12);
        QCOMPARE(ArgbNetworkOrder(pixels), expected);
        QCOMPARE(ArgbNetworkOrder({}), QByteArray());
    }
};

QTEST_GUILESS_MAIN(StatusMenuTest)
#include "tst_status_menu.moc"
