#pragma once

#include <QString>
#include <functional>

namespace melvaro::picker {

// The two texts the picture preview keeps between dialog runs (the current
// path and its caption); released once, when the process ends.
struct PreviewTexts {
    QString currentPath;
    QString caption;
};

PreviewTexts& previewTexts();

// The process-exit routine of the preview. Safe to call when the dialog was
// never opened.
void ReleasePreviewTexts();

// Called by ReleasePreviewTexts; lets a test see that it ran.
void SetPreviewReleaseObserver(std::function<void()> observer);

} // namespace melvaro::picker
