#pragma once

#include "support/Processes.h"
#include "support/TestHttpServer.h"

#include <QByteArray>
#include <QProcess>
#include <QTest>

namespace melvaro::test {

// The standard output of a running program, gathered as it comes.
class Output {
public:
    explicit Output(QProcess& p) : p_(p) {}
    bool waitFor(const QByteArray& line, int timeoutMs = 60000) {
        return QTest::qWaitFor(
                   [&] {
                       text_ += p_.readAllStandardOutput();
                       return text_.split('\n').contains(line) ||
                              p_.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               text_.split('\n').contains(line);
    }
    QByteArray text() {
        text_ += p_.readAllStandardOutput();
        return text_;
    }

private:
    QProcess& p_;
    QByteArray text_;
};

// Starts the signal probe on the profile and the address and ends it once
// the page has loaded; false, with what it said, when it did not load.
inline bool loadWithProbe(const QString& probe, const QString& profile, const QString& address,
                          QByteArray& said) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(probe, {profile, address});
    Output out(p);
    const bool loaded = out.waitFor("loaded");
    endProcess(p);
    said = out.text();
    return loaded && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The Cookie header of the last request the server got for the path.
inline QByteArray cookieSentFor(const TestHttpServer& server, const QByteArray& path) {
    QByteArray sent;
    for (const HttpRequest& request : server.requests()) {
        if (request.path() == path) {
            sent = request.header("Cookie");
        }
    }
    return sent;
}

} // namespace melvaro::test
