#pragma once

#include <QByteArray>
#include <QUrl>

namespace melvaro::browser {

// The address of a request as the page sent it, as far as the engine lets
// it be told. The engine hands requests over as a QUrl parsed tolerantly:
// a part of the address with a stray "%" gets every "%" of that part
// re-encoded ("%2F%zz" becomes "%252F%25zz"), which would hide the page's
// escapes from the rules. A part whose every "%" reads "%25" and that holds
// a stray "%" once they are undone came from such a part, and is undone.
// A part the page sent with only "%25" escapes and a stray-looking rest
// ("50%25") reads the same and is undone as well: the QUrl keeps no trace
// of which it was.
QByteArray RequestAddress(const QUrl& url);

} // namespace melvaro::browser
