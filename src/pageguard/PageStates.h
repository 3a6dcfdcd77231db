#pragma once

#include <QObject>

namespace melvaro::pageguard {

// What the watchdogs' rules decide for a page, by name in signals and in
// failing rows. moc gives a namespace one meta-object, so every enum of the
// guard that is named at run time is declared here.
Q_NAMESPACE

// How far a page nobody sees or hears is put to rest. Frozen: its scripts,
// timers and network stop, its memory stays. Discarded: its renderer state
// is dropped and the page is loaded again, at the same address, when shown.
enum class PageRest { Active, Frozen, Discarded };
Q_ENUM_NS(PageRest)

// Whether a page answers; see HangVerdictFor.
enum class HangVerdict {
    Answering,
    Hung, // offered for ending while shown
    Stop, // hidden and silent: stopped at once
};
Q_ENUM_NS(HangVerdict)

} // namespace melvaro::pageguard
