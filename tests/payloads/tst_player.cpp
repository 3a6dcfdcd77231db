#include "payloads/player/PlayerMpris.h"
#include "payloads/player/PlayerWindow.h"
#include "shared/MprisBus.h"
#include "shared/Translations.h"
#include "support/Files.h"
#include "support/ModalDriver.h"
#include "support/Processes.h"
#include "support/Wav.h"

#include <QApplication>
#include <QAudioOutput>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaEnum>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace melvaro::payloads;

namespace {

// An upper bound, not a delay: the polling macros go on as soon as their condition holds, so the
// full 30 seconds are spent only on a failure.
constexpr int kPlayTimeoutMs = 30000;

// A WAV file with a sine tone.
bool writeTone(const QString& path, double seconds, double frequency) {
    return melvaro::test::writeFile(path, melvaro::test::toneWav(seconds, frequency));
}

QString screenshotPath(const QString& name) {
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Works for enums registered with Qt's meta-object system. A value without a key gives a null
// pointer, which QString::fromLatin1 turns into an empty text.
template <typename Enum> const char* enumKey(Enum value) {
    return QMetaEnum::fromType<Enum>().valueToKey(int(value));
}

// Where the player stands, for a failure message: when a wait runs out, it
// tells which state the player was stuck in and since when.
QByteArray describe(PlayerWindow& window, const QElapsedTimer& clock) {
    const QMediaPlayer* p = window.player();
    // The first arg() fills %1; the second takes the remaining six texts in one call, so a percent
    // sign in a file name or error text is not taken for a place marker.
    return QStringLiteral("after %1 ms: source %2, %3, %4, error %5 \"%6\", status line \"%7\"")
        .arg(clock.elapsed())
        .arg(p->source().fileName(), QString::fromLatin1(enumKey(p->mediaStatus())),
             QString::fromLatin1(enumKey(p->playbackState())),
             QString::fromLatin1(enumKey(p->error())), p->errorString(), window.statusText())
        .toUtf8();
}

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playsAToneAndShowsIt();
    void nextAndPrevious();
    void seeksWhereTheSliderIsLetGo();
    void goesOnToTheNextAtTheEnd();
    void quickChangesEndWithTheLastTrack();
    void droppedFilesAreAdded();
    void unplayableFileGetsAMessage();
    void folderAddsItsAudioFiles();
    void playsEachFormat_data();
    void playsEachFormat();
    void failedFileIsSkipped_data();
    void failedFileIsSkipped();
    void fileDialogsAreChinese_data();
    void fileDialogsAreChinese();
    void desktopDrivesItOverMpris();

private:
    // Returns an empty string if the file could not be written, so a failed write shows up in the
    // caller's later checks rather than here.
    QString tone(const QString& name, double seconds = 3.0) {
        const QString path = dir_.filePath(name);
        return writeTone(path, seconds, 440) ? path : QString();
    }
    QString text(PlayerWindow& window, const QString& name) {
        return window.findChild<QLabel*>(name)->text();
    }
    // The events are delivered before mouseClick returns, so effects of directly connected slots
    // can be compared right afterwards. A name that matches no button would be a null pointer
    // here.
    void click(PlayerWindow& window, const QString& name) {
        QTest::mouseClick(window.findChild<QPushButton*>(name), Qt::LeftButton);
    }
    // Shared by the tests, which therefore use different file names; it is removed with its
    // contents when the test object is destroyed.
    QTemporaryDir dir_;
};

void TestPlayer::initTestCase() {
    QVERIFY(dir_.isValid());
    // As the player's main() has it.
    melvaro::InstallChineseTranslations();
}

void TestPlayer::playsAToneAndShowsIt() {
    PlayerWindow window;
    window.show();
    window.addPaths({tone(QStringLiteral("第一首 tone.wav"))});
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->playbackState(), QMediaPlayer::PlayingState,
                              kPlayTimeoutMs);
    // The playing state alone does not prove progress; a position past 200 ms does.
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->position() > 200, kPlayTimeoutMs);
    QCOMPARE(text(window, QStringLiteral("title")), QStringLiteral("第一首 tone"));
    // The tone lasts 3000 ms; the margin of 100 ms allows for a duration that is reported slightly
    // short.
    QVERIFY(window.player()->duration() >= 2900);
    QTRY_VERIFY(text(window, QStringLiteral("time")).endsWith(QStringLiteral("/ 00:03")));
    // The button names what the next click will do: pause while playing, play while paused.
    QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("playPause"))->text(),
             QStringLiteral("暂停"));
    QVERIFY(window.statusText().isEmpty());
    window.grab().save(screenshotPath(QStringLiteral("payload_player.png")));

    click(window, QStringLiteral("playPause"));
    QCOMPARE(window.player()->playbackState(), QMediaPlayer::PausedState);
    QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("playPause"))->text(),
             QStringLiteral("播放"));
}

void TestPlayer::nextAndPrevious() {
    PlayerWindow window;
    window.addPaths({tone(QStringLiteral("a.wav")), tone(QStringLiteral("b.wav")),
                     tone(QStringLiteral("c.wav"))});
    QCOMPARE(window.playlist().size(), 3);
    // The first added file becomes current without a click.
    QCOMPARE(window.playlist().current(), 0);
    click(window, QStringLiteral("next"));
    QCOMPARE(window.playlist().current(), 1);
    QCOMPARE(text(window, QStringLiteral("title")), QStringLiteral("b"));
    // The player switches once the track it was loading has loaded.
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->source(),
                              QUrl::fromLocalFile(dir_.filePath(QStringLiteral("b.wav"))),
                              kPlayTimeoutMs);
    click(window, QStringLiteral("next"));
    click(window, QStringLiteral("next")); // stays at the last entry
    // The index went 0, 1, 2 and then stayed at 2, so going back once must give 1.
    QCOMPARE(window.playlist().current(), 2);
    click(window, QStringLiteral("previous"));
    QCOMPARE(window.playlist().current(), 1);
    QCOMPARE(window.findChild<QListWidget*>(QStringLiteral("playlist"))->currentRow(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->playbackState(), QMediaPlayer::PlayingState,
                              kPlayTimeoutMs);
}

void TestPlayer::seeksWhereTheSliderIsLetGo() {
    PlayerWindow window;
    window.addPaths({tone(QStringLiteral("long.wav"), 20.0)});
    // Waits until the media is loaded, so that the pause below acts on a running track.
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->mediaStatus(), QMediaPlayer::BufferedMedia,
                              kPlayTimeoutMs);
    auto* seek = window.findChild<QSlider*>(QStringLiteral("seek"));
    // The slider counts in milliseconds: 20 seconds give a maximum near 20000.
    QTRY_VERIFY(seek->maximum() >= 19000);
    // Paused, so that only the seek can take it there.
    click(window, QStringLiteral("playPause"));
    QCOMPARE(window.player()->playbackState(), QMediaPlayer::PausedState);
    // Without this precondition the wait for 12000 below could succeed with no seek at all.
    QVERIFY(window.player()->position() < 12000);
    // Imitates a drag: press, move, release. Setting the value with the slider up would not go
    // through the release that the seek hangs on.
    seek->setSliderDown(true);
    seek->setValue(12000);
    seek->setSliderDown(false);
    QTRY_VERIFY(window.player()->position() >= 12000);
    QVERIFY(window.player()->position() < 13000);
    QTRY_VERIFY(text(window, QStringLiteral("time")).startsWith(QStringLiteral("00:12")));
    click(window, QStringLiteral("playPause"));
    // After resuming, playback must run on from the new position instead of returning to the old
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->position() > 12300, kPlayTimeoutMs);
}

void TestPlayer::goesOnToTheNextAtTheEnd() {
    PlayerWindow window;
    window.addPaths(
        {tone(QStringLiteral("short1.wav"), 0.4), tone(QStringLiteral("short2.wav"), 0.4)});
    // Nothing is clicked here: the index moves from 0 to 1 because the 0.4 second track ran out.
    QTRY_COMPARE_WITH_TIMEOUT(window.playlist().current(), 1, kPlayTimeoutMs);
    QCOMPARE(text(window, QStringLiteral("title")), QStringLiteral("short2"));
    // After the last one it stops.
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->playbackState(), QMediaPlayer::StoppedState,
                              kPlayTimeoutMs);
    QCOMPARE(window.playlist().current(), 1);
}

void TestPlayer::quickChangesEndWithTheLastTrack() {
    PlayerWindow window;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << tone(QStringLiteral("quick%1.wav").arg(i));
    }
    QElapsedTimer clock;
    clock.start();
    window.addPaths(paths);
    // Some changes come while a track is still loading, some just after.
    for (int round = 0; round < 48; ++round) {
        // Goes through 0, 1, 2, 3 twelve times and ends on 3, so the request for 2 below is a real
        // change. Handling events in between lets the loads advance, and the next change meets
        // them at different stages.
        window.playIndex(round % 4);
        QCoreApplication::processEvents();
    }
    window.playIndex(2);
    QCOMPARE(text(window, QStringLiteral("title")), QStringLiteral("quick2"));
    const QUrl last = QUrl::fromLocalFile(paths.at(2));
    // Waits for source, state and position in turn, so a failure tells which stage was not
    // reached. The message is built after the wait and thus describes the player as it was when
    // time ran out.
    QTRY_VERIFY2_WITH_TIMEOUT(window.player()->source() == last,
                              describe(window, clock).constData(), kPlayTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(window.player()->playbackState() == QMediaPlayer::PlayingState,
                              describe(window, clock).constData(), kPlayTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(window.player()->position() > 200,
                              describe(window, clock).constData(), kPlayTimeoutMs);
    // Checked again after playback has advanced, in case a request made earlier took over late.
    QCOMPARE(window.player()->source(), last);
    QCOMPARE(window.playlist().current(), 2);
    QVERIFY(window.statusText().isEmpty());
}

void TestPlayer::droppedFilesAreAdded() {
    PlayerWindow window;
    QMimeData data;
    // One local file and one remote address: the drop is accepted, but only the local file may
    // reach the playlist.
    data.setUrls({QUrl::fromLocalFile(tone(QStringLiteral("dropped.wav"))),
                  QUrl(QStringLiteral("https://example.com/remote.mp3"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QCOMPARE(window.playlist().files(), QStringList{dir_.filePath(QStringLiteral("dropped.wav"))});
    QCOMPARE(window.playlist().current(), 0);
}

void TestPlayer::unplayableFileGetsAMessage() {
    PlayerWindow window;
    const QString broken = dir_.filePath(QStringLiteral("坏文件.mp3"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Content that is no audio under an audio extension, so the failure comes from the player and
    // not from a filter on names.
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    window.addPaths({broken});
    QTRY_VERIFY_WITH_TIMEOUT(window.statusText().startsWith(QStringLiteral("无法播放“坏文件.mp3”")),
                             kPlayTimeoutMs);
    QVERIFY(window.player()->playbackState() != QMediaPlayer::PlayingState);
    window.show();
    window.grab().save(screenshotPath(QStringLiteral("payload_player_error.png")));
}

void TestPlayer::folderAddsItsAudioFiles() {
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("专辑/CD2"))));
    QVERIFY(writeTone(folder.filePath(QStringLiteral("专辑/01.wav")), 0.5, 330));
    // The upper-case extension checks that case is ignored, the subfolder that the search
    // descends.
    QVERIFY(writeTone(folder.filePath(QStringLiteral("专辑/CD2/02.WAV")), 0.5, 330));
    QFile notes(folder.filePath(QStringLiteral("专辑/notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();

    Playlist list;
    // The folder yields its two audio files without notes.txt, and the missing file adds nothing,
    // hence 2.
    QCOMPARE(list.add({folder.filePath(QStringLiteral("专辑")),
                       folder.filePath(QStringLiteral("missing.mp3"))}),
             2);
    QCOMPARE(list.files(), (QStringList{folder.filePath(QStringLiteral("专辑/01.wav")),
                                        folder.filePath(QStringLiteral("专辑/CD2/02.WAV"))}));
    QCOMPARE(list.nextIndex(), 0); // nothing chosen yet: the first
    list.setCurrent(0);
    QCOMPARE(list.nextIndex(), 1);
    // With the first entry current there is none before it, and -1 says so; the list does not wrap
    // round.
    QCOMPARE(list.previousIndex(), -1);
    // Two audio files lie below this path, yet with 1 as the second argument a single entry comes
    // back.
    QCOMPARE(Playlist::AudioFilesIn(folder.path(), 1).size(), 1);

    PlayerWindow window;
    // The same text file that was left out when its folder was added is accepted when named
    // directly.
    window.addPaths({folder.filePath(QStringLiteral("专辑/notes.txt"))});
    QCOMPARE(window.playlist().size(), 1); // a file chosen by hand is tried as it is
}

// One file of each format the player is meant for, encoded at build time
// with its title in its tags: it plays through to its end, its position
// advancing on the way.
void TestPlayer::playsEachFormat_data() {
    QTest::addColumn<QString>("suffix");
    for (const char* suffix : {"mp3", "m4a", "flac", "ogg", "opus", "wav"}) {
        QTest::newRow(suffix) << QString::fromLatin1(suffix);
    }
}

void TestPlayer::playsEachFormat() {
    QFETCH(QString, suffix);
    const QString path = QStringLiteral(MELVARO_AUDIO_FIXTURES "/tone.") + suffix;
    QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
    PlayerWindow window;
    qint64 furthest = 0;
    bool played = false;
    connect(window.player(), &QMediaPlayer::positionChanged, &window,
            [&furthest](qint64 position) { furthest = qMax(furthest, position); });
    connect(window.player(), &QMediaPlayer::playbackStateChanged, &window,
            [&played](QMediaPlayer::PlaybackState state) {
                played = played || state == QMediaPlayer::PlayingState;
            });
    QElapsedTimer clock;
    clock.start();
    window.addPaths({path});
    QTRY_VERIFY2_WITH_TIMEOUT(window.player()->mediaStatus() == QMediaPlayer::EndOfMedia,
                              describe(window, clock).constData(), kPlayTimeoutMs);
    QVERIFY(played);
    QVERIFY2(furthest > 500, qPrintable(QString::number(furthest)));
    QVERIFY2(qAbs(window.player()->duration() - 1021) < 150,
             qPrintable(QString::number(window.player()->duration())));
    QCOMPARE(window.title(), QStringLiteral("tagged-") + suffix);
    QCOMPARE(text(window, QStringLiteral("title")), QStringLiteral("tagged-") + suffix);
    QVERIFY2(window.statusText().isEmpty(), qPrintable(window.statusText()));
}

// A file of a folder that cannot be played, whether damaged or gone by the
// time its turn comes, is passed over with its message; the next one plays.
void TestPlayer::failedFileIsSkipped_data() {
    QTest::addColumn<bool>("removed");
    QTest::newRow("damaged") << false;
    QTest::newRow("gone") << true;
}

void TestPlayer::failedFileIsSkipped() {
    QFETCH(bool, removed);
    QTemporaryDir folder;
    QVERIFY(writeTone(folder.filePath(QStringLiteral("01 开头.wav")), 0.4, 330));
    const QString bad = folder.filePath(QStringLiteral("02 坏文件.mp3"));
    QVERIFY(melvaro::test::writeFile(bad, QByteArray(4096, '\x5a')));
    QVERIFY(writeTone(folder.filePath(QStringLiteral("03 之后.wav")), 3.0, 330));
    PlayerWindow window;
    QElapsedTimer clock;
    clock.start();
    window.addPaths({folder.path()});
    QCOMPARE(window.playlist().size(), 3);
    if (removed) {
        QVERIFY(QFile::remove(bad));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(window.playlist().current() == 2, describe(window, clock).constData(),
                              kPlayTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(window.player()->position() > 200,
                              describe(window, clock).constData(), kPlayTimeoutMs);
    QCOMPARE(window.player()->playbackState(), QMediaPlayer::PlayingState);
    QCOMPARE(window.player()->source(),
             QUrl::fromLocalFile(folder.filePath(QStringLiteral("03 之后.wav"))));
    QVERIFY2(window.statusText().startsWith(QStringLiteral("无法播放“02 坏文件.mp3”")),
             qPrintable(window.statusText()));
    QVERIFY(window.statusText().endsWith(QStringLiteral("已跳过，播放下一首。")));
    const auto* list = window.findChild<QListWidget*>(QStringLiteral("playlist"));
    QCOMPARE(list->item(1)->foreground().color(), QColor(0xB0, 0x00, 0x20));
    window.show();
    window.grab().save(screenshotPath(QStringLiteral("payload_player_skipped.png")));
}

// The open dialogs are Qt's own, in Chinese as the rest of the program.
void TestPlayer::fileDialogsAreChinese_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("files") << QStringLiteral("openFiles")
                           << QStringList{QStringLiteral("打开音乐文件"),
                                          QStringLiteral("查找范围："),
                                          QStringLiteral("文件名称(&N)："),
                                          QStringLiteral("打开(&O)"),
                                          QStringLiteral("取消"),
                                          QDir::homePath(),
                                          QString()};
    QTest::newRow("folder") << QStringLiteral("openFolder")
                            << QStringList{QStringLiteral("打开音乐文件夹"),
                                           QStringLiteral("查找范围："),
                                           QStringLiteral("目录："),
                                           QStringLiteral("选择(&C)"),
                                           QStringLiteral("取消"),
                                           QDir::homePath(),
                                           QString()};
}

void TestPlayer::fileDialogsAreChinese() {
    QFETCH(QString, button);
    QFETCH(QStringList, texts);
    PlayerWindow window;
    window.show();
    QStringList seen;
    melvaro::test::FileDialogDriver driver([&seen](QFileDialog* dialog) {
        // Under a desktop theme a native dialog would speak the desktop's language.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        seen << dialog->windowTitle();
        for (const char* name : {"lookInLabel", "fileNameLabel"}) {
            seen << dialog->findChild<QLabel*>(QString::fromLatin1(name))->text();
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        seen << buttons->button(QDialogButtonBox::Open)->text()
             << buttons->button(QDialogButtonBox::Cancel)->text();
        // It starts in a folder that is there (the suite's home has no
        // music folder), with no name filled in.
        seen << dialog->directory().absolutePath()
             << dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dialog->grab().save(screenshotPath(dialog->objectName() + QStringLiteral(".png")));
        dialog->reject();
    });
    click(window, button);
    QVERIFY(driver.driven());
    QCOMPARE(seen, texts);
    QVERIFY(window.playlist().isEmpty());
}

namespace {

QString desktopTool(const QString& program, const QStringList& args) {
    const melvaro::test::ProcessResult r = melvaro::test::runProcess(program, args);
    return r.succeeded() ? r.text() : QStringLiteral("(%1)").arg(r.describe());
}

QString playerctl(const QStringList& args) {
    return desktopTool(QStringLiteral("playerctl"),
                       QStringList{QStringLiteral("--player=melvaro_player")} + args);
}

} // namespace

// The player on the test's own session bus, as the desktop's media keys
// and controls see and drive it.
void TestPlayer::desktopDrivesItOverMpris() {
    PlayerWindow window;
    PlayerMpris mpris(window);
    QVERIFY(mpris.registerOnBus());
    QCOMPARE(mpris.serviceName(), PlayerMpris::kServiceName);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    // Every property with the type and access MPRIS gives it.
    const QString xml =
        desktopTool(QStringLiteral("dbus-send"),
                    {"--session", "--print-reply=literal", "--dest=" + PlayerMpris::kServiceName,
                     melvaro::kMprisObjectPath, "org.freedesktop.DBus.Introspectable.Introspect"});
    const QStringList properties{"CanQuit b read",
                                 "CanRaise b read",
                                 "HasTrackList b read",
                                 "Identity s read",
                                 "DesktopEntry s read",
                                 "SupportedUriSchemes as read",
                                 "SupportedMimeTypes as read",
                                 "PlaybackStatus s read",
                                 "Rate d readwrite",
                                 "Metadata a{sv} read",
                                 "Volume d readwrite",
                                 "Position x read",
                                 "MinimumRate d read",
                                 "MaximumRate d read",
                                 "CanGoNext b read",
                                 "CanGoPrevious b read",
                                 "CanPlay b read",
                                 "CanPause b read",
                                 "CanSeek b read",
                                 "CanControl b read"};
    for (const QString& property : properties) {
        const QStringList p = property.split(QLatin1Char(' '));
        const QString entry = QStringLiteral(R"(<property name="%1" type="%2" access="%3")")
                                  .arg(p[0], p[1].toHtmlEscaped(), p[2]);
        QVERIFY2(xml.contains(entry), qPrintable(entry + QStringLiteral(" in ") + xml));
    }
    for (const char* method : {"Raise", "Quit", "Next", "Previous", "Pause", "PlayPause", "Stop",
                               "Play", "Seek", "SetPosition", "OpenUri"}) {
        QVERIFY2(xml.contains(QStringLiteral(R"(<method name="%1")").arg(QLatin1String(method))),
                 method);
    }
    QVERIFY(xml.contains(QStringLiteral(R"(<signal name="Seeked")")));

    window.addPaths({tone(QStringLiteral("远方.wav"), 20.0), tone(QStringLiteral("second.wav"))});
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"),
                              kPlayTimeoutMs);
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
             QStringLiteral("远方"));
    QCOMPARE(desktopTool(QStringLiteral("playerctl"), {QStringLiteral("--list-all")}),
             QStringLiteral("melvaro_player"));
    // The length as the decoder has it, to within a frame or two.
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}).toLongLong() -
             20000000) < 50000,
        kPlayTimeoutMs);

    // The media key: play-pause pauses the music and plays it again. A
    // desktop learns of it from the change signal alone, as playerctl's
    // follow mode does (it reads the property once, then only its changes).
    QProcess follow;
    QByteArray followed;
    connect(&follow, &QProcess::readyReadStandardOutput, &follow,
            [&follow, &followed] { followed += follow.readAllStandardOutput(); });
    follow.start(QStringLiteral("playerctl"),
                 {QStringLiteral("--player=melvaro_player"), QStringLiteral("--follow"),
                  QStringLiteral("status")});
    QTRY_VERIFY_WITH_TIMEOUT(followed.contains("Playing"), kPlayTimeoutMs);
    playerctl({QStringLiteral("play-pause")});
    QTRY_COMPARE(window.player()->playbackState(), QMediaPlayer::PausedState);
    QTRY_VERIFY2(followed.contains("Paused"), followed.constData());
    melvaro::test::endProcess(follow);
    playerctl({QStringLiteral("play-pause")});
    QTRY_COMPARE(window.player()->playbackState(), QMediaPlayer::PlayingState);

    // A jump is told to the desktop.
    QSignalSpy seeked(&mpris, &PlayerMpris::seeked);
    playerctl({QStringLiteral("position"), QStringLiteral("12")});
    QTRY_VERIFY(window.player()->position() >= 12000);
    QCOMPARE(seeked.size(), 1);
    QCOMPARE(seeked.at(0).at(0).toLongLong(), 12000000);
    QVERIFY(playerctl({QStringLiteral("position")}).toDouble() >= 12.0);

    playerctl({QStringLiteral("volume"), QStringLiteral("0.25")});
    QTRY_COMPARE(window.volume(), 25);
    QCOMPARE(window.player()->audioOutput()->volume(), 0.25F);

    playerctl({QStringLiteral("next")});
    QTRY_COMPARE(window.playlist().current(), 1);
    QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                 QStringLiteral("second"));
    playerctl({QStringLiteral("stop")});
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->playbackState(), QMediaPlayer::StoppedState,
                              kPlayTimeoutMs);
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
