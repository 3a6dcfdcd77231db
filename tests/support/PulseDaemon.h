#pragma once

// A PulseAudio daemon of the test's own, with one null sink, reached through
// a socket in a temporary directory.
#include "support/Processes.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace melvaro::test {

class PulseDaemon {
public:
    PulseDaemon() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.path());
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        env.insert("XDG_CONFIG_HOME", dir_.path());
        env.insert("PULSE_RUNTIME_PATH", dir_.path());
        env.remove("DISPLAY");
        daemon_.setProcessEnvironment(env);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--disable-shm=yes", "--log-level=error", "-L",
                       "module-null-sink sink_name=melvaro_test_sink", "-L",
                       "module-native-protocol-unix auth-anonymous=1 socket=" + socket()});
    }
    ~PulseDaemon() { endProcess(daemon_, 10000); }
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    QString socket() const { return dir_.path() + "/native"; }
    QString server() const { return "unix:" + socket(); }

    QString pactl(const QStringList& args) {
        return runProcess("pactl", QStringList{"--server=" + server()} + args, 10000).text();
    }
    bool ready() { return pactl({"get-sink-mute", "melvaro_test_sink"}).startsWith("Mute:"); }
    // The raw volume of the sink's first channel, -1 when unknown.
    int volume() {
        static const QRegularExpression first(R"(:\s*(\d+)\s*/)");
        const QRegularExpressionMatch m =
            first.match(pactl({"get-sink-volume", "melvaro_test_sink"}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QString mute() { return pactl({"get-sink-mute", "melvaro_test_sink"}); }
    // The streams playing into the sink now: those not corked.
    int playingStreams() { return int(pactl({"list", "sink-inputs"}).count("Corked: no")); }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
};

} // namespace melvaro::test
