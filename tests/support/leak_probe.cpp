// The program check-leak-verdict.sh runs under run-test.sh: it has Qt's media
// player open a sound, then loads a page whose script writes to the console,
// so the web engine calls our page's console handler, then quits. Given
// "leak", that handler leaks an allocation; given "pulse", our code leaks what
// it asked libpulse for; given "gstreamer", what it asked GStreamer for. Either
// way the engine leaves its own allocations at exit, and so do the libraries
// under the media player (GStreamer or FFmpeg, and GLib under GStreamer).

#include "browser/ProcessSetup.h"
#include "support/Wav.h"

#include <QApplication>
#include <QAudioOutput>
#include <QBuffer>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cstdio>
#include <cstring>
#include <gst/gst.h>
#include <pulse/proplist.h>

namespace {

bool leakInHandler = false;

class ProbePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (leakInHandler) {
            int* volatile lost = new int[16];
            static_cast<void>(lost);
        }
        std::printf("console: %s\n", qPrintable(message));
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
};

// A client's properties made with libpulse and never freed, as a context our
// volume code lost would be: libpulse allocates them, our code asked for them.
void leakPulseProperties() {
    pa_proplist* volatile lost = pa_proplist_new();
    pa_proplist_sets(lost, PA_PROP_APPLICATION_NAME, "melvaro_leak_probe");
}

// A URI made by GStreamer, in memory GLib allocated for it, never freed:
// the libraries' own leaks under Qt's player come the same way (GStreamer
// asking GLib), but with Qt, not our code, as GStreamer's caller.
void leakGstreamerUri() {
    gchar* volatile lost = gst_filename_to_uri("/melvaro/leak probe.wav", nullptr);
    static_cast<void>(lost);
}

// Qt's media player opens a sound from memory, as our player opens its
// files, and is deleted once it has loaded it (or given up): what the
// libraries under it (GStreamer's device probes, FFmpeg's reader) leave
// behind is theirs.
bool openSoundInQtsPlayer() {
    QBuffer sound;
    sound.setData(melvaro::test::toneWav(0.5));
    sound.open(QIODevice::ReadOnly);
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    QEventLoop loop;
    const auto settled = [&player] {
        const QMediaPlayer::MediaStatus status = player.mediaStatus();
        return player.error() != QMediaPlayer::NoError ||
               (status != QMediaPlayer::NoMedia && status != QMediaPlayer::LoadingMedia);
    };
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (settled()) {
            loop.quit();
        }
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    player.setSourceDevice(&sound, QUrl(QStringLiteral("tone.wav")));
    if (!settled()) {
        loop.exec();
    }
    const bool done = settled();
    player.setSource({});
    return done;
}

} // namespace

int main(int argc, char* argv[]) {
    leakInHandler = argc > 1 && std::strcmp(argv[1], "leak") == 0;
    if (argc > 1 && std::strcmp(argv[1], "pulse") == 0) {
        leakPulseProperties();
    }
    if (argc > 1 && std::strcmp(argv[1], "gstreamer") == 0) {
        leakGstreamerUri();
    }
    melvaro::browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    if (!openSoundInQtsPlayer()) {
        std::puts("the media player did not open the sound");
        return 2;
    }
    int status = 0;
    {
        QWebEngineProfile profile;
        ProbePage page(&profile);
        QObject::connect(&page, &QWebEnginePage::loadFinished, [](bool ok) {
            if (!ok) {
                std::puts("the page did not load");
                QCoreApplication::exit(2);
            }
        });
        page.setHtml(QStringLiteral("<script>console.log('probe')</script>"));
        status = QApplication::exec();
    }
    return status;
}
