#pragma once

// Rows about another user's files and folders. Only root may give an entry
// to another user, so as an ordinary user these rows skip; CI runs their
// suites once more as root (scripts/test-as-root.sh, which sets
// MELVARO_ROOT_ROWS), and there a row that cannot give its entry away fails
// instead, so that run cannot pass by skipping what it is for.
#include <QFile>
#include <QString>
#include <QTest>
#include <QtGlobal>
#include <unistd.h>

namespace melvaro::test {

inline constexpr uid_t kNobody = 65534;

// A user other than the one running the test.
inline uid_t otherUser() {
    return ::geteuid() == kNobody ? kNobody - 1 : kNobody;
}

// Gives the entry (not what a link points to) to the other user; false when
// this process may not.
inline bool giveToOtherUser(const QString& path) {
    return ::lchown(QFile::encodeName(path).constData(), otherUser(), otherUser()) == 0;
}

// Acts as an unprivileged user for its lifetime when the test runs as root,
// so that file permissions apply.
class Unprivileged {
public:
    Unprivileged() {
        if (::geteuid() == 0) {
            switched_ = ::seteuid(kNobody) == 0;
        }
    }
    ~Unprivileged() {
        if (switched_) {
            (void)::seteuid(0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool switched_ = false;
};

} // namespace melvaro::test

// In a row that could not give its entry to another user.
#define MELVARO_SKIP_WITHOUT_ROOT(reason)                                                          \
    do {                                                                                           \
        if (qEnvironmentVariableIsSet("MELVARO_ROOT_ROWS")) {                                      \
            QFAIL("run as root for this row, but: " reason);                                       \
        }                                                                                          \
        QSKIP(reason);                                                                             \
    } while (false)
