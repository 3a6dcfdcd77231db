// A page's state report as the program reads it (the page is not trusted,
// so every field is checked and bounded), and which page the desktop's
// player stands for.
#include "mpris/MediaState.h"
#include "mpris/PageChoice.h"

#include <QTest>

using namespace melvaro::mpris;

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

    // Where the track is, and what may be done with it, as the page says:
    // each number within its range, whatever the page sends.
    void positionAndLength_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("seekable");
        QTest::newRow("a track half played")
            << QByteArray(R"({"position":90.5,"duration":181,"rate":1.5,"volume":0.25,)"
                          R"("seekable":true})")
            << qint64(90500000) << qint64(181000000) << 1.5 << 0.25 << true;
        QTest::newRow("nothing said")
            << QByteArray("{}") << qint64(0) << qint64(0) << 1.0 << 1.0 << false;
        QTest::newRow("past the end")
            << QByteArray(R"({"position":500,"duration":100})") << qint64(100000000)
            << qint64(100000000) << 1.0 << 1.0 << false;
        QTest::newRow("negative numbers")
            << QByteArray(R"({"position":-5,"duration":-1,"rate":-2,"volume":-1,"seekable":true})")
            << qint64(0) << qint64(0) << kMinimumRate << 0.0 << false;
        QTest::newRow("beyond every bound")
            << QByteArray(R"({"position":1e300,"duration":1e300,"rate":1e9,"volume":7})")
            << kLongestTrackUs << qint64(0) << kMaximumRate << 1.0 << false;
        QTest::newRow("texts for numbers")
            << QByteArray(R"({"position":"12","duration":"60","rate":"2","seekable":"yes"})")
            << qint64(0) << qint64(0) << 1.0 << 1.0 << false;
    }
    void positionAndLength() {
        QFETCH(QByteArray, json);
        const auto state = ParseMediaReport(json);
        QVERIFY(state.has_value());
        QTEST(state->positionUs, "position");
        QTEST(state->lengthUs, "length");
        QTEST(state->rate, "rate");
        QTEST(state->volume, "volume");
        QTEST(state->seekable, "seekable");
    }

    // A page heard through Web Audio plays; one between sounds, or
    // suspended, is paused; its media element or session speaks first.
    void playbackOfWebAudio_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("audible");
        QTest::addColumn<bool>("heardBefore");
        QTest::addColumn<QString>("expected");
        const QByteArray running = R"({"webAudio":"running"})";
        QTest::newRow("running and heard") << running << true << false << "Playing";
        QTest::newRow("running, silent now") << running << false << true << "Paused";
        QTest::newRow("running, never heard") << running << false << false << "Stopped";
        QTest::newRow("suspended after running")
            << QByteArray(R"({"webAudio":"suspended"})") << false << false << "Paused";
        QTest::newRow("element paused, audio heard")
            << QByteArray(R"({"status":"paused","webAudio":"running"})") << true << true
            << "Playing";
        QTest::newRow("element playing, silent")
            << QByteArray(R"({"status":"playing","webAudio":"none"})") << false << false
            << "Playing";
        QTest::newRow("audible without Web Audio") << QByteArray("{}") << true << true << "Stopped";
        QTest::newRow("unknown Web Audio state")
            << QByteArray(R"({"webAudio":"interrupted"})") << true << true << "Stopped";
    }
    void playbackOfWebAudio() {
        QFETCH(QByteArray, json);
        QFETCH(bool, audible);
        QFETCH(bool, heardBefore);
        const auto state = ParseMediaReport(json);
        QVERIFY(state.has_value());
        QTEST(StatusName(PlaybackOf(*state, audible, heardBefore)), "expected");
    }

    // Steps of two or three pages: "p<page>" plays, "a<page>" pauses, "s<page>" stops.
    void pageChoice_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("chosen");
        QTest::newRow("nothing plays: the first page") << QStringList{} << 0;
        QTest::newRow("the one playing") << QStringList{"p1"} << 1;
        QTest::newRow("the one started last") << QStringList{"p0", "p1"} << 1;
        QTest::newRow("started last, though paused now") << QStringList{"p0", "p1", "a1"} << 1;
        QTest::newRow("restarted") << QStringList{"p0", "p1", "a0", "p0"} << 0;
        QTest::newRow("the last one stopped: the one before") << QStringList{"p0", "p1", "s1"} << 0;
        QTest::newRow("all stopped: the last started") << QStringList{"p0", "p1", "s1", "s0"} << 1;
        QTest::newRow("paused and playing again is no new start")
            << QStringList{"p2", "p1", "a2", "a1", "p1", "p2"} << 2;
        QTest::newRow("still playing is no new start") << QStringList{"p0", "p1", "p0"} << 1;
        QTest::newRow("no such page") << QStringList{"p7", "p-1"} << 0;
    }
    void pageChoice() {
        QFETCH(QStringList, steps);
        PageChoice choice(3);
        for (const QString& step : steps) {
            const MediaState::Status status = step[0] == 'p'   ? MediaState::Status::Playing
                                              : step[0] == 'a' ? MediaState::Status::Paused
                                                               : MediaState::Status::Stopped;
            choice.update(step.mid(1).toInt(), status);
        }
        QTEST(choice.chosen(), "chosen");
    }
};

// Parsing needs no windows, so the suite runs without a display.
QTEST_GUILESS_MAIN(MediaStateTest)
#include "tst_media_state.moc"
