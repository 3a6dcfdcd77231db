#pragma once

#include "shared/ByteSet.h"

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

// Makes every running and future HttpReadFile return promptly (within about
// a second) with what it has. For shutdown: there is no way back.
void AbortAllTransfers();

namespace testing {
// Lets transfers run again after AbortAllTransfers(); tests only.
void ResumeTransfers();
} // namespace testing

} // namespace melvaro::update
