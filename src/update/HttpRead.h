#pragma once

#include "shared/ByteSet.h"

#include <QByteArray>
#include <QString>

namespace melvaro::update {

// Fetches an http or https address with a plain HTTP/1.0 GET on a fresh
// connection and returns every body byte received, whatever the status and
// also when the transfer breaks off; at most kHttpReadLimit bytes. Redirects
// are followed (at most 10, http and https only). Credentials in the address
// are sent as basic authentication; anything from "#" on is not sent. The
// usual proxy environment variables apply. Blocks; safe on any thread.
ByteSet HttpReadFile(const QString& address);

inline constexpr qint64 kHttpReadLimit = 1024 * 1024;

// What one GET brought back.
struct HttpReply {
    int status = 0;        // of the last response; 0 when none arrived
    bool timedOut = false; // a transfer limit below ended it
    QByteArray body;       // as HttpReadFile returns it

    bool succeeded() const { return !timedOut && status >= 200 && status < 300; }
};

// HttpReadFile with the reply's status and whether it ran out of time.
HttpReply HttpRead(const QString& address);

// The bounds every transfer runs within, so that a server that accepts and
// then stays silent, or trickles, cannot keep a check running for ever.
struct TransferLimits {
    int connectMs = 15'000;      // to make the connection
    int lowSpeedBytesPerS = 100; // slower than this...
    int lowSpeedSeconds = 20;    // ...for this long ends the transfer
    int totalMs = 60'000;        // the whole transfer
};

// Makes every running and future HttpReadFile return promptly (within about
// a second) with what it has. For shutdown: there is no way back.
void AbortAllTransfers();

namespace testing {
// Lets transfers run again after AbortAllTransfers(); tests only.
void ResumeTransfers();
// Shorter limits for tests; TransferLimits{} restores the program's own.
void SetTransferLimits(const TransferLimits& limits);
} // namespace testing

} // namespace melvaro::update
