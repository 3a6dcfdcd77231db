#pragma once

#include <QString>
#include <QUrl>

namespace melvaro::browser {

// Where a page comes from, as the user should read it: the host, with its
// port when the address names one ("localhost:8080"); other addresses
// (about:blank) as written.
QString HostLabel(const QUrl& url);

// A popup window's title: the page's title (shortened, one line) and the
// host, so a page cannot hide where it really is behind its own title.
QString PopupWindowTitle(const QString& pageTitle, const QUrl& url);

// A text a page hands us for display, at most maxChars characters in at
// most maxLines lines: format characters go, other control characters
// become spaces, a longer text ends with an ellipsis.
QString PageTextForDisplay(const QString& text, int maxChars, int maxLines);

} // namespace melvaro::browser
