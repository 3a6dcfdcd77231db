#include "app/EndSignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace melvaro::app {

namespace {

constexpr std::array kEndSignals{SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes to; one per process, like the handlers.
int g_pipe[2] = {-1, -1};

extern "C" void noteSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a request to end: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return; // the signals keep their default: the process ends at once
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::onNotified);
    setHandler(noteSignal);
}

EndSignals::~EndSignals() {
    if (notifier_ != nullptr) {
        setHandler(SIG_DFL);
    }
}

void EndSignals::onNotified() {
    char bytes[16];
    ssize_t n = 0;
    int last = 0;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        last = static_cast<unsigned char>(bytes[n - 1]);
    }
    if (last == 0) {
        return;
    }
    notifier_->setEnabled(false);
    // One orderly end is under way; a further signal is not ignored.
    setHandler(SIG_DFL);
    emit endRequested(last);
}

} // namespace melvaro::app
