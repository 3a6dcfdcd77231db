#pragma once

#include "picker/PreviewPicture.h"
#include "runtime/Runtime.h"
#include "shared/MetafileRender.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QFileDialog;

namespace melvaro::picker {

// The dialog's file types: nine (description, patterns) pairs, the first
// one, all picture files, selected when the dialog opens.
QStringList PictureNameFilters();
// The descriptions alone, as the file type box shows them.
QStringList PictureFilterDescriptions();

// Registers the preview panel's form and its check box's handler.
void RegisterHandlers(Runtime& runtime);

// Runs the picture open dialog with the preview panel docked into it; the
// full path of the chosen file, or the empty text when the user cancels.
QString PickPictureFile(Runtime& runtime);

// While the dialog is open: the off-screen picture of the preview label and
// what joins the panel to the dialog. Everything here is made when the
// dialog opens and released when it closes.
struct PreviewState {
    QPointer<QFileDialog> dialogWindow;
    QPointer<QWidget> panelOldParent;
    Qt::WindowFlags panelOldFlags;
    QPointer<QWidget> label;
    std::unique_ptr<QImage> memoryBitmap;
    std::unique_ptr<QObject> labelPaintFilter;
    // The metafile being drawn by the helper for the current selection.
    std::unique_ptr<MetafileRender> metafileDrawing;
    // A picture being decoded on a worker thread for the current selection.
    std::unique_ptr<QFutureWatcher<PreviewPicture>> decoding;
};
const PreviewState& previewState();

// When no preview applies (a folder, no file, the preview off) empties the
// four captions and forgets the last drawing; otherwise brings the captions
// and the off-screen picture up to date. Then repaints the picture label.
void RefreshPreview(Runtime& runtime);

} // namespace melvaro::picker
