#pragma once

// Running a program to its end with a deadline, while this process's events
// go on (a program may wait for one of the test's own windows).
#include "shared/ProcessFacts.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <algorithm>

namespace melvaro::test {

struct ProcessResult {
    bool started = false;
    bool finished = false; // before the deadline; one still running then was killed
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error

    bool succeeded() const {
        return finished && exitStatus == QProcess::NormalExit && exitCode == 0;
    }
    // The standard output as text, without surrounding white space.
    QString text() const { return QString::fromUtf8(output).trimmed(); }
    // For a failure message.
    QString describe() const {
        if (!started) {
            return QStringLiteral("did not start");
        }
        if (!finished) {
            return QStringLiteral("did not end in time");
        }
        return (exitStatus == QProcess::NormalExit ? QStringLiteral("exit code %1").arg(exitCode)
                                                   : QStringLiteral("crashed")) +
               QStringLiteral(", output: ") + QString::fromUtf8(output).trimmed() +
               QStringLiteral(", errors: ") + QString::fromUtf8(errors).trimmed();
    }
};

inline ProcessResult runProcess(const QString& program, const QStringList& args,
                                int timeoutMs = 30000) {
    ProcessResult result;
    QProcess p;
    p.start(program, args);
    result.started = p.waitForStarted(timeoutMs);
    if (!result.started) {
        return result;
    }
    result.finished =
        QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (!result.finished) {
        p.kill();
        p.waitForFinished();
    }
    result.exitStatus = p.exitStatus();
    result.exitCode = p.exitCode();
    result.output = p.readAllStandardOutput();
    result.errors = p.readAllStandardError();
    return result;
}

// Waits for a program the test started to end by itself. Unlike
// QProcess::waitForFinished, also true when it already ended while this
// process ran its events (runProcess does).
inline bool ended(QProcess& p, int timeoutMs = 30000) {
    return p.state() == QProcess::NotRunning || p.waitForFinished(timeoutMs);
}

// Ends a program the test started: asked first, killed when it does not go.
inline void endProcess(QProcess& p, int timeoutMs = 30000) {
    if (p.state() == QProcess::NotRunning) {
        return;
    }
    p.terminate();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
}

// Whether a web page renderer runs below the process. The engine starts once
// the main window's first frame is on the screen: by then it has said what it
// says at start, and the window takes clicks.
inline bool hasRenderer(qint64 ancestor) {
    const QList<qint64> below = facts::DescendantProcesses(ancestor);
    return std::any_of(below.begin(), below.end(), [](qint64 pid) {
        return facts::ProcessCommandLine(pid).contains(QByteArrayLiteral("--type=renderer"));
    });
}

} // namespace melvaro::test
