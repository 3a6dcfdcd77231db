#pragma once

#include "shared/Settings.h"

#include <QString>
#include <vector>

namespace melvaro::web {

// One music service button of the Home page and the player page it loads.
struct CatalogueEntry {
    QString button;
    QString address;
};

// The ten service buttons in their order on the Home page.
std::vector<CatalogueEntry> Catalogue(const Settings& settings);

// Percent-encodes text as one query value in code page 936 (as GB18030, its
// superset): everything but the unreserved characters (letters, digits,
// "-._~") becomes %XX of its GB18030 bytes, so "&", "#", "+", "%", spaces and
// control characters stay inside the value.
QString EncodeQueryValue(const QString& text);

// The lyrics search result address for the search box's content.
QString LyricsSearchAddress(const Settings& settings, const QString& content);

// A link button (or the tray menu item, named by its caption) and the
// address it opens in the desktop's browser.
struct LinkEntry {
    QString control;
    QString address;
};

std::vector<LinkEntry> Links(const Settings& settings);

// The about box's text (six lines joined by CR LF) and title.
QString AboutText(const Settings& settings, const QString& version);
QString AboutTitle();

} // namespace melvaro::web
