#pragma once

#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>

namespace melvaro::update {

// Hands a web address to the desktop's opener and tells, once, whether the
// opener reported that it took it. Starting the opener is not enough: it may
// start and then fail (no browser set up, a broken desktop file), and the
// address would be lost. done runs on the GUI thread, later, and not at all
// once context is gone.
void OpenUrlReporting(const QUrl& url, QObject* context, std::function<void(bool opened)> done);

// An opener that has not reported by then counts as failed; it is left to
// end on its own.
inline constexpr std::chrono::milliseconds kOpenerWait{20000};

namespace testing {
// Shortens kOpenerWait for tests; zero restores it.
void SetOpenerWait(std::chrono::milliseconds wait);
} // namespace testing

} // namespace melvaro::update
