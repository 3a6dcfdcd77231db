// Locks itself down as the metafile helper does, then tries what the lock
// must stop: opening a file, making a socket or starting a program. The test
// expects the kernel to kill it for that; "nothing" only writes a line.
#include "metafile/Sandbox.h"

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    if (!melvaro::metafile::LockDown(256LL * 1024 * 1024, 5)) {
        return 3;
    }
    const char* attempt = argv[1];
    if (std::strcmp(attempt, "open") == 0) {
        const int fd = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
        return fd >= 0 ? 10 : 11;
    }
    if (std::strcmp(attempt, "create") == 0) {
        const int fd = ::open("sandbox-probe-file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 ? 10 : 11;
    }
    if (std::strcmp(attempt, "socket") == 0) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        return fd >= 0 ? 10 : 11;
    }
    if (std::strcmp(attempt, "fork") == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        return child > 0 ? 10 : 11;
    }
    const char line[] = "still here\n";
    // Ends as the helper does: a normal exit would run the sanitizer build's
    // leak check, which the filter stops (it reads /proc and starts a task).
    ::_exit(::write(STDOUT_FILENO, line, sizeof line - 1) == sizeof line - 1 ? 0 : 12);
}
