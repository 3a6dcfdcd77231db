#pragma once

#include <QString>
#include <functional>

namespace melvaro::picker {

// The two texts of the picture preview: the dialog's current selection (a
// file or a folder) and the path whose picture the off-screen copy holds
// (empty when none). Both are emptied when the dialog closes and released
// once, when the process ends.
struct PreviewTexts {
    QString currentPath;
    QString lastDrawnPath;
};

PreviewTexts& previewTexts();

// The process-exit routine of the preview. Safe to call when the dialog was
// never opened.
void ReleasePreviewTexts();

// Called by ReleasePreviewTexts; lets a test see that it ran.
void SetPreviewReleaseObserver(std::function<void()> notify);

} // namespace melvaro::picker
