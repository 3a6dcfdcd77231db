// The Music page's state report as the program reads it: the page is not
// trusted, so every field is checked and bounded.
#include "mpris/MediaState.h"

#include <QTest>

using namespace melvaro::mpris;

// Feeds hand-written JSON reports to ParseMediaReport and checks the result at two levels. A
// report that is too long or not a JSON object gives no state at all, while a bad field inside a
// good object is only emptied, cut or defaulted and the rest survives. The two table-driven tests
// take their rows from the matching _data slots, and no state is shared between cases.
class MediaStateTest : public QObject {
    Q_OBJECT

private slots:
    void fullReport() {
        const auto state = ParseMediaReport(
            "{\"status\":\"playing\",\"title\":\"歌\",\"artist\":\"人\",\"album\":\"集\","
            "\"artUrl\":\"https://img.example/a.png\",\"actions\":[\"nexttrack\",\"play\"]}");
        // QVERIFY leaves the function on failure, so the dereferences below never touch an empty
        // optional.
        QVERIFY(state.has_value());
        QCOMPARE(state->status, MediaState::Status::Playing);
        QCOMPARE(state->title, QStringLiteral("歌"));
        // The report carries one artist text; the state holds it as a one-entry list.
        QCOMPARE(state->artists, QStringList{QStringLiteral("人")});
        QCOMPARE(state->album, QStringLiteral("集"));
        QCOMPARE(state->artUrl, QStringLiteral("https://img.example/a.png"));
        QCOMPARE(state->actions, (QStringList{"nexttrack", "play"}));
        QCOMPARE(StatusName(state->status), QStringLiteral("Playing"));
    }

    void rejected_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("status=playing");
        QTest::newRow("an array") << QByteArray("[\"playing\"]");
        QTest::newRow("a text") << QByteArray("\"playing\"");
        // Well-formed JSON, 12 bytes over kLongestReport with its wrapping. An overlong title
        // alone would be cut, so the rejection must come from the report's size.
        QTest::newRow("too long") << ("{\"title\":\"" + QByteArray(kLongestReport, 'a') + "\"}");
    }
    void rejected() {
        QFETCH(QByteArray, json);
        QVERIFY(!ParseMediaReport(json).has_value());
    }

    void fieldsAreCleaned_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown status") << QByteArray("{\"status\":\"rewinding\"}") << "status"
                                        << "Stopped";
        QTest::newRow("paused") << QByteArray("{\"status\":\"paused\"}") << "status"
                                << "Paused";
        QTest::newRow("status not a text") << QByteArray("{\"status\":1}") << "status"
                                           << "Stopped";
        // The escapes are JSON's, so the NUL only comes into being in the parser. NUL and newline
        // each turn into a space; the trailing escape character leaves nothing behind.
        QTest::newRow("control characters")
            << QByteArray("{\"title\":\"a\\u0000b\\nc\\u001b\"}") << "title"
            << "a b c";
        // Unlike control characters, direction marks vanish without leaving a space.
        QTest::newRow("direction override in the title")
            << QByteArray("{\"title\":\"\\u202egnp.exe\\u2066\"}") << "title"
            << "gnp.exe";
        QTest::newRow("format characters in artist and album")
            << QByteArray("{\"artist\":\"\\u200fA\\ufeff\",\"album\":\"B\\u2067\"}")
            << "artist+album"
            << "A+B";
        // The whole report is 2012 bytes and has to stay within kLongestReport, or it would be
        // rejected instead of cut.
        QTest::newRow("long title cut") << ("{\"title\":\"" + QByteArray(2000, 'x') + "\"}")
                                        << "title" << QString(kLongestText, 'x');
        QTest::newRow("title not a text") << QByteArray("{\"title\":{\"a\":1}}") << "title"
                                          << "";
        QTest::newRow("art file url")
            << QByteArray("{\"artUrl\":\"file:///etc/passwd\"}") << "artUrl"
            << "";
        QTest::newRow("art data url")
            << QByteArray("{\"artUrl\":\"data:image/png;base64,AAAA\"}") << "artUrl"
            << "";
        QTest::newRow("art javascript")
            << QByteArray("{\"artUrl\":\"javascript:alert(1)\"}") << "artUrl"
            << "";
        QTest::newRow("art relative") << QByteArray("{\"artUrl\":\"/cover.png\"}") << "artUrl"
                                      << "";
        // An address over the limit is dropped whole, not cut like a title, since a shortened
        // address would name something else.
        QTest::newRow("art too long")
            << ("{\"artUrl\":\"http://a.example/" + QByteArray(kLongestArtUrl, 'a') + "\"}")
            << "artUrl"
            << "";
        QTest::newRow("art http") << QByteArray("{\"artUrl\":\"http://127.0.0.1:8/c.png\"}")
                                  << "artUrl"
                                  << "http://127.0.0.1:8/c.png";
        // Unknown names, repeats and the number 3 drop out one by one; the remaining actions keep
        // their order.
        QTest::newRow("unknown and repeated actions")
            << QByteArray("{\"actions\":[\"seekto\",\"play\",\"play\",3,\"stop\"]}") << "actions"
            << "play,stop";
        QTest::newRow("actions not a list") << QByteArray("{\"actions\":\"play\"}") << "actions"
                                            << "";
    }
    void fieldsAreCleaned() {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const auto state = ParseMediaReport(json);
        QVERIFY(state.has_value());
        // A field name missing from this chain yields an empty string, which equals the expected
        // value of the "dropped" rows, so a new field needs its own branch here.
        const QString got = field == "status"    ? StatusName(state->status)
                            : field == "title"   ? state->title
                            : field == "artUrl"  ? state->artUrl
                            : field == "actions" ? state->actions.join(',')
                            : field == "artist+album"
                                ? state->artists.join(',') + '+' + state->album
                                : QString();
        QCOMPARE(got, expected);
    }
};

// Parsing needs no windows, so the suite runs without a display.
QTEST_GUILESS_MAIN(MediaStateTest)
#include "tst_media_state.moc"
