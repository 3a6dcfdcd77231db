#pragma once

// What this process and the programs it starts meanwhile write on the
// standard error, gathered in a file of its own while a capture lasts. The
// test's own report goes to the standard output and is not caught.
#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

namespace melvaro::test {

class StandardErrorCapture {
public:
    StandardErrorCapture() {
        if (!file_.open()) {
            return;
        }
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (saved_ >= 0 && ::dup2(file_.handle(), STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
    }
    ~StandardErrorCapture() { stop(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Whether the standard error goes into the capture.
    bool capturing() const { return saved_ >= 0; }

    // Everything written so far, also after stop().
    QByteArray text() {
        std::fflush(stderr);
        QFile written(file_.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

    // The standard error goes where it went before; programs started while
    // the capture lasted keep writing into it.
    void stop() {
        if (saved_ < 0) {
            return;
        }
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

// MELVARO_DEBUG as a row wants it ("" leaves it unset) while this lasts, then
// as it was, unset again if it was.
class DebugVariable {
public:
    explicit DebugVariable(const QByteArray& value)
        : wasSet_(qEnvironmentVariableIsSet(kName)), before_(qgetenv(kName)) {
        set(!value.isEmpty(), value);
    }
    ~DebugVariable() { set(wasSet_, before_); }
    DebugVariable(const DebugVariable&) = delete;
    DebugVariable& operator=(const DebugVariable&) = delete;

private:
    static constexpr const char* kName = "MELVARO_DEBUG";
    static void set(bool on, const QByteArray& value) {
        if (on) {
            qputenv(kName, value);
        } else {
            qunsetenv(kName);
        }
    }
    bool wasSet_;
    QByteArray before_;
};

} // namespace melvaro::test
