#include "tools/ToolFiles.h"

#include "shared/DebugOutput.h"
#include "shared/ProcessFacts.h"
#include "shared/SafeFile.h"
#include "shared/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace melvaro::tools {

namespace {

// Why a tool file could not be written, in words for the user.
QString reasonFor(const WriteFailure& failure) {
    switch (failure.refusal) {
    case WriteRefusal::SymbolicLink:
        return QStringLiteral("该路径是一个符号链接");
    case WriteRefusal::NotRegularFile:
        return QStringLiteral("该路径不是普通文件");
    case WriteRefusal::OtherOwner:
        return QStringLiteral("该文件属于其他用户");
    case WriteRefusal::None:
        break;
    }
    return SystemErrorText(failure.error);
}

// What the helper processes of StartDetached tell the caller through a pipe.
struct Report {
    char kind;  // 'P' the program's process id, 'D' chdir failed, 'E' exec failed, 'F' fork failed
    int number; // the process id or errno
};

// Only async-signal-safe calls from here: the parent has other threads.
[[noreturn]] void reportAndExit(int fd, char kind, int number) {
    const Report report{kind, number};
    // A record is far smaller than PIPE_BUF, so it is written in one piece and the reports of the
    // two helpers cannot mix.
    [[maybe_unused]] const ssize_t n = ::write(fd, &report, sizeof report);
    ::_exit(127);
}

void closeDescriptorsExcept(int keep, int maxFd) {
    // With keep = 7 this closes 3 to 6 and then 8 upwards. With keep = 3 the first range ends
    // before it starts, the call fails, and the loop does the work up to maxFd.
    if (::close_range(3, static_cast<unsigned>(keep) - 1, 0) != 0 ||
        ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) != 0) {
        for (int fd = 3; fd < maxFd; ++fd) {
            if (fd != keep) {
                ::close(fd);
            }
        }
    }
}

// Blocked and ignored signals survive exec, so without this the tool would start with this
// program's settings. SIGKILL and SIGSTOP are skipped because their handling cannot be changed.
void resetSignals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            sigaction(sig, &defaults, nullptr);
        }
    }
}

// errorFd: what the tool's standard error becomes, -1 to keep ours.
[[noreturn]] void runTool(int reportFd, const char* file, char* const argv[], const char* dir,
                          int errorFd, int maxFd) {
    resetSignals();
    if (::chdir(dir) != 0) {
        reportAndExit(reportFd, 'D', errno);
    }
    if (errorFd >= 0 && ::dup2(errorFd, STDERR_FILENO) < 0) {
        reportAndExit(reportFd, 'E', errno);
    }
    closeDescriptorsExcept(reportFd, maxFd);
    ::execve(file, argv, environ);
    reportAndExit(reportFd, 'E', errno);
}

// Reads the helpers' reports until every writer has gone or the time is up.
void collectReports(int fd, int timeoutMs, StartOutcome& outcome) {
    // A steady clock keeps changes of the system time out of the wait, and the time left is worked
    // out anew for each poll, so interruptions do not lengthen it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Report report{};
    std::size_t got = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;
        }
        // A read may return part of a record, so bytes are gathered behind those already received
        // until the record is full.
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // every write end closed: the program was executed
        }
        got += static_cast<std::size_t>(n);
        if (got < sizeof report) {
            continue;
        }
        got = 0;
        // The process id does not end the loop, because exec may still fail after it was sent. The
        // two helpers run side by side, so an error can also arrive first, and then pid stays 0.
        if (report.kind == 'P') {
            outcome.pid = report.number;
        } else {
            outcome.started = false;
            outcome.reason = report.kind == 'D' ? QStringLiteral("无法进入工作目录：") +
                                                      SystemErrorText(report.number)
                                                : SystemErrorText(report.number);
            return;
        }
    }
}

} // namespace

Outcome CheckReplaceable(const QString& path) {
    if (const std::optional<WriteFailure> refused = CheckWriteTarget(path)) {
        return {false, reasonFor(*refused)};
    }
    return {true, {}};
}

Outcome WriteFileAtomically(const QString& path, const ByteSet& bytes, mode_t permissions) {
    // Rewritten at every start of the tool: not worth a sync.
    const SafeWriteOptions options{
        .permissions = permissions, .sync = false, .inPlaceInClosedFolder = false};
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (const std::optional<WriteFailure> failed = WriteFileSafely(path, view, options)) {
        return {false, reasonFor(*failed)};
    }
    return {true, {}};
}

StartOutcome StartDetached(const QString& program, const QString& workingDirectory, int timeoutMs) {
    // Everything the children need is made before fork.
    QByteArray file = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(workingDirectory);
    std::array<char*, 2> argv{file.data(), nullptr};
    rlimit limit{};
    const int maxFd = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                          ? static_cast<int>(limit.rlim_cur)
                          : 65536;

    // The tool outlives this process, so nothing of ours can read its
    // standard error later: it gets ours while diagnostics are wanted, and
    // nowhere otherwise, so its warnings stay off a normal run's output.
    const int errorFd =
        DiagnosticsWanted() ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int error = errno;
        if (errorFd >= 0) {
            ::close(errorFd);
        }
        return {false, 0, SystemErrorText(error)};
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        if (errorFd >= 0) {
            ::close(errorFd);
        }
        return {false, 0, SystemErrorText(error)};
    }
    if (middle == 0) {
        // A short-lived middle process, so the program is not our child and
        // no zombie is left behind when it ends.
        ::close(fds[0]);
        ::setsid();
        const pid_t tool = ::fork();
        if (tool < 0) {
            reportAndExit(fds[1], 'F', errno);
        }
        if (tool == 0) {
            runTool(fds[1], file.constData(), argv.data(), dir.constData(), errorFd, maxFd);
        }
        const Report report{'P', tool};
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &report, sizeof report);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (errorFd >= 0) {
        ::close(errorFd);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    StartOutcome outcome{true, 0, {}};
    // Still undecided when the time is up: taken as started, so its file stays.
    collectReports(fds[0], timeoutMs, outcome);
    ::close(fds[0]);
    if (outcome.pid == 0 && outcome.started) {
        outcome.started = false;
        outcome.reason = QStringLiteral("无法创建进程");
    }
    return outcome;
}

bool HasEnded(pid_t pid) {
    if (pid <= 0) {
        return true;
    }
    const std::optional<facts::ProcessStat> stat = facts::ReadProcessStat(pid);
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

QString FindOnPath(const QStringList& names, const QString& searchPath) {
    const QStringList folders = searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The order of names outranks the order of folders: names a, b and folders x, y are tried as
    // x/a, y/a, x/b, y/b. The result is empty when nothing matches.
    for (const QString& name : names) {
        for (const QString& folder : folders) {
            const QString candidate = folder + QLatin1Char('/') + name;
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable()) {
                return info.absoluteFilePath();
            }
        }
    }
    return {};
}

} // namespace melvaro::tools
