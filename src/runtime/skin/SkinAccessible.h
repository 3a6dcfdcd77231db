#pragma once

namespace melvaro::skin {

// Makes the skinned controls known to screen readers by what they are:
// labels as text with their caption, group boxes as groups, check boxes and
// radio buttons by their kind, the frame's title as the window's heading. Qt's own
// view of a painted widget is an unnamed filler. Idempotent.
void EnsureAccessibleFactory();

} // namespace melvaro::skin
