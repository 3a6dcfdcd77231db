#pragma once

#include "shared/Settings.h"

#include <QString>

namespace melvaro::web {

// "http://host/path?query".
QString HttpAddress(const QString& host, const char* pathAndQuery = "");

// Percent-encodes text as one query value in code page 936 (as GB18030, its
// superset): everything but the unreserved characters (letters, digits,
// "-._~") becomes %XX of its GB18030 bytes, so "&", "#", "+", "%", spaces and
// control characters stay inside the value.
QString EncodeQueryValue(const QString& text);

// The lyrics search result address for the search box's content.
QString LyricsSearchAddress(const Settings& settings, const QString& content);

// The about box's text (six lines joined by CR LF) and title.
QString AboutText(const Settings& settings, const QString& version);
QString AboutTitle();

} // namespace melvaro::web
