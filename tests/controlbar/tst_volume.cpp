// The six volume buttons against a real desktop: a client that holds the
// media keys (as a desktop's key daemon does) gets exactly one press and one
// release per click; with no holder, a real PulseAudio daemon's default sink
// is stepped; a server that never answers does not stall the window.
#include "controlbar/ControlBarForm.h"
#include "runtime/PropertyIndex.h"
#include "support/AppFixture.h"
#include "support/LoopWatch.h"
#include "support/Processes.h"
#include "support/PulseDaemon.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <xcb/xcb.h>

using namespace melvaro;
using namespace melvaro::shell;
using namespace melvaro::controlbar;

namespace {

constexpr xcb_keysym_t kMuteSym = 0x1008FF12;
constexpr xcb_keysym_t kDownSym = 0x1008FF11;
constexpr xcb_keysym_t kUpSym = 0x1008FF13;

// Another X client that grabs the three media keys on the root window and
// counts what reaches it.
class MediaKeyHolder {
public:
    // The display comes from the DISPLAY variable. xcb_connect returns an object even on failure,
    // so the error check has to come before the setup data is read; after a failed connection ok_
    // stays false and the tests must not go on.
    MediaKeyHolder() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) != 0) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        ok_ = true;
        for (xcb_keysym_t sym : {kMuteSym, kDownSym, kUpSym}) {
            // Code 0 means the keymap lacks the keysym. In a grab request 0 stands for any key, so
            // the server may accept it without an error; that is why ok_ tests the code as well as
            // the reply.
            const xcb_keycode_t code = keycodeOf(sym);
            codes_[sym] = code;
            // The checked request waits for the server's verdict, so the grab is in force once the
            // constructor returns. An error here usually means another client already holds the
            // key. The modifier mask is 0, so a stroke sent with a modifier held would not reach
            // this client.
            xcb_generic_error_t* e = xcb_request_check(
                c_, xcb_grab_key_checked(c_, 1, root_, 0, code, XCB_GRAB_MODE_ASYNC,
                                         XCB_GRAB_MODE_ASYNC));
            ok_ = ok_ && code != 0 && e == nullptr;
            std::free(e);
        }
    }
    // Closing the connection also drops the grabs, so later tests run with the keys free again.
    ~MediaKeyHolder() { xcb_disconnect(c_); }
    MediaKeyHolder(const MediaKeyHolder&) = delete;
    MediaKeyHolder& operator=(const MediaKeyHolder&) = delete;

    bool ok() const { return ok_; }

    // Presses and releases seen so far, per keysym, as "press/release".
    QString seen(xcb_keysym_t sym) {
        drain();
        // A key that has not been seen has no map entry yet; operator[] then yields 0, which gives
        // "0/0".
        return QStringLiteral("%1/%2").arg(presses_[codes_[sym]]).arg(releases_[codes_[sym]]);
    }

private:
    // The server answers with one flat list, keysyms_per_keycode entries for each keycode,
    // starting at min_keycode. With min_keycode 8 and 7 entries per key, index 800 belongs to
    // keycode 8 + 800 / 7 = 122. The first match wins, and 0 means none was found.
    xcb_keycode_t keycodeOf(xcb_keysym_t sym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, std::uint8_t(count)), nullptr);
        xcb_keycode_t code = 0;
        if (map != nullptr) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            const int n = xcb_get_keyboard_mapping_keysyms_length(map);
            for (int i = 0; i < n && code == 0; ++i) {
                if (syms[i] == sym) {
                    code = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
                }
            }
        }
        std::free(map);
        return code;
    }

    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            // The top bit marks events sent by another client through SendEvent; masking it makes
            // those count like real strokes.
            const int type = e->response_type & 0x7f;
            const auto code = reinterpret_cast<xcb_key_press_event_t*>(e)->detail;
            if (type == XCB_KEY_PRESS) {
                ++presses_[code];
            } else if (type == XCB_KEY_RELEASE) {
                ++releases_[code];
            }
            std::free(e);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    bool ok_ = false;
    std::map<xcb_keysym_t, xcb_keycode_t> codes_;
    std::map<xcb_keycode_t, int> presses_;
    std::map<xcb_keycode_t, int> releases_;
};

} // namespace

class VolumeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;

    Runtime& rt() { return f->rt(); }

    void click(const QString& window, const QString& name) {
        auto* button = rt().Window(window)->findChild<QAbstractButton*>(name);
        QVERIFY2(button != nullptr, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void startProgram() {
        f = std::make_unique<test::AppFixture>();
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->isVisible(), 20000);
        click(kMainWindow, QStringLiteral("设置按钮"));
        click(kMainWindow, mw::ConsoleButton);
        QTRY_VERIFY_WITH_TIMEOUT(rt().Window(kControlBarWindow)->isVisible(), 20000);
    }

private slots:
    // Runs after each test, also after a failed one. The program goes first, so it does not see
    // the variable disappear while still running.
    void cleanup() {
        f.reset();
        qunsetenv("PULSE_SERVER");
    }

    void keyHolderGetsOneStrokePerClick() {
        MediaKeyHolder holder;
        QVERIFY2(holder.ok(), "could not grab the media keys");
        qputenv("PULSE_SERVER", "unix:/nonexistent/melvaro");
        startProgram();
        struct Row {
            QString window;
            QString button;
            xcb_keysym_t sym;
        };
        const Row rows[] = {{kMainWindow, mw::VolumeUpButton, kUpSym},
                            {kMainWindow, mw::VolumeDownButton, kDownSym},
                            {kMainWindow, mw::MuteButton, kMuteSym},
                            {kControlBarWindow, cb::VolumeUp, kUpSym},
                            {kControlBarWindow, cb::VolumeDown, kDownSym},
                            {kControlBarWindow, cb::Mute, kMuteSym}};
        std::map<xcb_keysym_t, int> expected;
        for (const Row& row : rows) {
            click(row.window, row.button);
            ++expected[row.sym];
            // Events arrive in order: once this key's stroke is in, any extra
            // stroke of an earlier click would have shown up before it.
            const QString want = QStringLiteral("%1/%1").arg(expected[row.sym]);
            QTRY_COMPARE_WITH_TIMEOUT(holder.seen(row.sym), want, 10000);
            for (xcb_keysym_t sym : {kMuteSym, kDownSym, kUpSym}) {
                QCOMPARE(holder.seen(sym), QStringLiteral("%1/%1").arg(expected[sym]));
            }
        }

        // A locked bar injects nothing; the Settings page still acts.
        QTest::mouseClick(rt().Window(kControlBarWindow)->findChild<QAbstractButton*>(cb::Lock),
                          Qt::LeftButton, {}, QPoint(10, 13));
        for (const QString& button : {cb::VolumeUp, cb::VolumeDown, cb::Mute}) {
            click(kControlBarWindow, button);
        }
        click(kMainWindow, mw::MuteButton);
        QTRY_COMPARE_WITH_TIMEOUT(holder.seen(kMuteSym), QStringLiteral("3/3"), 10000);
        QCOMPARE(holder.seen(kUpSym), QStringLiteral("2/2"));
        QCOMPARE(holder.seen(kDownSym), QStringLiteral("2/2"));
    }

    void withoutHolderTheSoundServerIsStepped() {
        test::PulseDaemon pulse;
        QTRY_VERIFY_WITH_TIMEOUT(pulse.ready(), 30000);
        pulse.pactl({"set-sink-volume", "melvaro_test_sink", "32768"});
        pulse.pactl({"set-sink-mute", "melvaro_test_sink", "0"});
        QCOMPARE(pulse.volume(), 32768);
        qputenv("PULSE_SERVER", pulse.server().toUtf8());
        startProgram();

        click(kMainWindow, mw::VolumeUpButton);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.volume(), 32768 + 1310, 15000);
        // Strokes in quick succession each count, one after the other.
        click(kControlBarWindow, cb::VolumeUp);
        click(kControlBarWindow, cb::VolumeUp);
        click(kMainWindow, mw::VolumeDownButton);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.volume(), 32768 + 2 * 1310, 15000);
        click(kControlBarWindow, cb::VolumeDown);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.volume(), 32768 + 1310, 15000);

        click(kMainWindow, mw::MuteButton);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.mute(), QStringLiteral("Mute: yes"), 15000);
        click(kControlBarWindow, cb::Mute);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.mute(), QStringLiteral("Mute: no"), 15000);
        QCOMPARE(pulse.volume(), 32768 + 1310);

        // A locked bar steps nothing.
        QTest::mouseClick(rt().Window(kControlBarWindow)->findChild<QAbstractButton*>(cb::Lock),
                          Qt::LeftButton, {}, QPoint(10, 13));
        click(kControlBarWindow, cb::VolumeUp);
        click(kMainWindow, mw::VolumeDownButton);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.volume(), 32768, 15000);
    }

    void silentServerDoesNotStallTheWindow() {
        QTemporaryDir dir;
        QLocalServer silent; // accepts and never answers
        QVERIFY(silent.listen(dir.path() + "/native"));
        qputenv("PULSE_SERVER", ("unix:" + dir.path() + "/native").toUtf8());
        startProgram();
        test::LoopWatch watch;

        click(kMainWindow, mw::VolumeUpButton);
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 15000);
        QLocalSocket* first = silent.nextPendingConnection();
        // The loop keeps running while the server keeps silent, never held up.
        QVERIFY(watch.waitForTicks(20, 15000));
        QCOMPARE(first->state(), QLocalSocket::ConnectedState);
        click(kControlBarWindow, cb::Mute);
        click(kMainWindow, mw::VolumeDownButton);
        QVERIFY(watch.waitForTicks(20, 15000));
        qInfo("longest stall: %lld ms", static_cast<long long>(watch.longestGapMs()));
        QVERIFY2(watch.longestGapMs() < 1000,
                 qPrintable(QStringLiteral("stalled for %1 ms").arg(watch.longestGapMs())));
        // The silent server is given up on, and a later stroke tries afresh.
        QTRY_COMPARE_WITH_TIMEOUT(first->state(), QLocalSocket::UnconnectedState, 30000);
        click(kMainWindow, mw::VolumeUpButton);
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 15000);
    }

    void noServerAtAllDoesNothing() {
        qputenv("PULSE_SERVER", "unix:/nonexistent/melvaro");
        startProgram();
        for (int i = 0; i < 5; ++i) {
            click(kMainWindow, mw::MuteButton);
            click(kControlBarWindow, cb::VolumeUp);
        }
        QVERIFY(f->window()->isVisible());
    }
};

MELVARO_TEST_MAIN(VolumeTest)
#include "tst_volume.moc"
