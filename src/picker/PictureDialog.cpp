#include "picker/PictureDialog.h"

#include "picker/PreviewCaptions.h"
#include "picker/PreviewForm.h"
#include "picker/PreviewPicture.h"
#include "picker/PreviewTexts.h"
#include "runtime/ChineseFileDialog.h"
#include "runtime/PropertyIndex.h"
#include "shared/NestedLoop.h"
#include "shared/RegularFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace melvaro::picker {

namespace {

// "description|patterns" pairs, in the order the file type box lists them.
const QString kFilter = QStringLiteral(
    "所有图片文件(*.bmp;*.jpg;*.gif;*.tif;*.png;*.wmf;*.emf;*.ico)|*.bmp;*.jpg;*.jpeg;*.gif;*.tif;"
    "*.tiff;*.png;*.wmf;*.emf;*.ico|图片文件(*.bmp)|*.bmp|图片文件(*.jpg;*.jpeg)|*.jpg;*.jpeg|图片"
    "文件(*.gif)|*.gif|图片文件(*.tif;*.tiff)|*.tif;*.tiff|图片文件(*.png)|*.png|图片文件(*.wmf)|*."
    "wmf|图片文件(*.emf)|*.emf|图标文件(*.ico)|*.ico");

PreviewState state;

QStringList filterParts() {
    return kFilter.split(QLatin1Char('|'));
}

// A selection is previewed only when it is a regular file: folders, vanished
// paths, and devices or pipes that would block a read are not.
bool isFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool previewOn(Runtime& runtime) {
    return runtime.GetProperty(kPreviewPanelWindow, pp::PreviewCheck, prop::PlainCheck::Checked)
        .toBool();
}

void setCaption(Runtime& runtime, const QString& label, const QString& text) {
    runtime.SetProperty(kPreviewPanelWindow, label, prop::PlainLabel::Caption, text);
}

bool previewApplies(Runtime& runtime) {
    return isFile(previewTexts().currentPath) && previewOn(runtime);
}

// Metafiles are drawn by the sandboxed helper; the area stays white until
// its answer comes, and stays so when it fails.
void drawMetafileLater(const QString& path, const PreviewPicture& picture) {
    const QSize size = MetafileDrawSize(picture, state.memoryBitmap->size());
    state.metafileDrawing = std::make_unique<MetafileRender>(
        OpenRegularFile(path), size, [picture](const QSize& drawn, const QByteArray& pixels) {
            if (pixels.isEmpty() || state.memoryBitmap == nullptr) {
                return;
            }
            DrawPreview(*state.memoryBitmap, WithMetafilePixels(picture, drawn, pixels));
            if (state.label != nullptr) {
                state.label->update();
            }
        });
}

void setPictureCaptions(Runtime& runtime, PictureFormat format, float width, float height) {
    setCaption(runtime, pp::TypeLabel, TypeCaption(PictureFormatName(format)));
    setCaption(runtime, pp::WidthLabel, PixelCaption(width));
    setCaption(runtime, pp::HeightLabel, PixelCaption(height));
}

// A large picture is decoded on a worker thread: the captions are the
// header's at once, the area stays white until the picture comes, and a
// file that then fails to decode gets the captions of no picture.
void decodeLater(Runtime& runtime, const QString& path, const PreviewFacts& facts) {
    setPictureCaptions(runtime, facts.format, facts.width, facts.height);
    auto* watcher = new QFutureWatcher<PreviewPicture>();
    state.decoding.reset(watcher);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [&runtime, watcher] {
        const PreviewPicture picture = watcher->result();
        if (state.memoryBitmap == nullptr) {
            return;
        }
        setPictureCaptions(runtime, picture.format, picture.width, picture.height);
        DrawPreview(*state.memoryBitmap, picture);
        if (state.label != nullptr) {
            state.label->update();
        }
    });
    watcher->setFuture(QtConcurrent::run(LoadPreviewPicture, path, state.memoryBitmap->size()));
}

// Answers still coming for an earlier selection are not wanted.
void dropPendingDrawings() {
    state.metafileDrawing.reset();
    state.decoding.reset();
}

// Decodes and draws into the off-screen picture, and sets the captions, only
// when the selection changed since the last drawing.
void drawPreviewIfChanged(Runtime& runtime) {
    PreviewTexts& texts = previewTexts();
    QImage& cache = *state.memoryBitmap;
    if (texts.currentPath != texts.lastDrawnPath) {
        texts.lastDrawnPath = texts.currentPath;
        dropPendingDrawings();
        setCaption(runtime, pp::SizeLabel, SizeCaption(QFileInfo(texts.currentPath).size()));
        if (const PreviewFacts facts = LoadPreviewFacts(texts.currentPath); facts.slow) {
            DrawPreview(cache, PreviewPicture{});
            decodeLater(runtime, texts.currentPath, facts);
            return;
        }
        const PreviewPicture picture = LoadPreviewPicture(texts.currentPath, cache.size());
        setPictureCaptions(runtime, picture.format, picture.width, picture.height);
        DrawPreview(cache, picture);
        if (picture.format == PictureFormat::Emf || picture.format == PictureFormat::Wmf) {
            drawMetafileLater(texts.currentPath, picture);
        }
    }
}

// Every paint copies from the off-screen picture.
void paintPreview(Runtime& runtime, QWidget* label, const QRect& paintRect) {
    drawPreviewIfChanged(runtime);
    QPainter painter(label);
    painter.drawImage(paintRect, *state.memoryBitmap, paintRect);
}

// Takes over the picture label's painting while the dialog is open.
class PreviewLabelFilter : public QObject {
public:
    explicit PreviewLabelFilter(Runtime& runtime) : runtime_(runtime) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || watched != state.label) {
            return false;
        }
        if (previewApplies(runtime_)) {
            paintPreview(runtime_, state.label, static_cast<QPaintEvent*>(event)->rect());
            return true;
        }
        // The label paints itself as a plain label; the next preview draws afresh.
        previewTexts().lastDrawnPath.clear();
        return false;
    }

private:
    Runtime& runtime_;
};

QWidget* panelHost(Runtime& runtime) {
    return runtime.Window(kPreviewPanelWindow);
}

// The panel's left edge 5 pixels right of the OK button, its top level with
// the folder box; the dialog widened by the panel's width, centred on the
// screen. Done once; a later resize moves nothing.
void dockPreviewPanel(Runtime& runtime, QFileDialog& dialog) {
    // Lay the dialog out as it will first show, nested layouts included, so
    // that its buttons are where the user will see them.
    dialog.adjustSize();
    dialog.layout()->activate();
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (child->layout() != nullptr) {
            child->layout()->activate();
        }
    }
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* ok = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
    auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    const int panelWidth =
        runtime.GetProperty(kPreviewPanelWindow, kPreviewPanelWindow, prop::Common::Width).toInt();
    if (ok != nullptr && lookIn != nullptr) {
        const QPoint okTopLeft = ok->mapTo(&dialog, QPoint(0, 0));
        const int left = okTopLeft.x() + ok->width() + 5;
        const int top = lookIn->mapTo(&dialog, QPoint(0, 0)).y();
        runtime.PlaceWindow(kPreviewPanelWindow, left, top);
    }
    // The dialog's own controls keep their width; the panel fills the new room.
    QMargins margins = dialog.layout()->contentsMargins();
    margins.setRight(margins.right() + panelWidth);
    dialog.layout()->setContentsMargins(margins);

    const QSize size(dialog.width() + panelWidth, dialog.height());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    dialog.resize(size);
    dialog.move(screen.left() + (screen.width() - size.width()) / 2,
                screen.top() + (screen.height() - size.height()) / 2);
}

void openPreview(Runtime& runtime, QFileDialog& dialog) {
    QWidget* panel = panelHost(runtime);
    state.dialogWindow = &dialog;
    state.panelOldParent = panel->parentWidget();
    state.panelOldFlags = panel->windowFlags();
    panel->setParent(&dialog, Qt::Widget);
    runtime.SetProperty(kPreviewPanelWindow, kPreviewPanelWindow, prop::Common::Visible, true);
    dockPreviewPanel(runtime, dialog);

    state.label = qobject_cast<QWidget*>(runtime.Control(kPreviewPanelWindow, pp::PictureLabel));
    const QSize labelSize(
        runtime.GetProperty(kPreviewPanelWindow, pp::PictureLabel, prop::Common::Width).toInt(),
        runtime.GetProperty(kPreviewPanelWindow, pp::PictureLabel, prop::Common::Height).toInt());
    state.memoryBitmap = std::make_unique<QImage>(labelSize, QImage::Format_RGB32);
    state.memoryBitmap->fill(Qt::white);
    state.labelPaintFilter = std::make_unique<PreviewLabelFilter>(runtime);
    state.label->installEventFilter(state.labelPaintFilter.get());
}

void closePreview(Runtime& runtime) {
    PreviewTexts& texts = previewTexts();
    texts.currentPath.clear();
    texts.lastDrawnPath.clear();
    if (state.label != nullptr) {
        state.label->removeEventFilter(state.labelPaintFilter.get());
    }
    state.labelPaintFilter.reset();
    dropPendingDrawings();
    state.memoryBitmap.reset();
    state.label.clear();
    QWidget* panel = panelHost(runtime);
    if (panel != nullptr) {
        runtime.SetProperty(kPreviewPanelWindow, kPreviewPanelWindow, prop::Common::Visible, false);
    } else if (state.dialogWindow != nullptr) {
        // Unloaded while the dialog was open (the program is ending): the
        // runtime still owns it and deletes it once the dialog has returned.
        panel = state.dialogWindow->findChild<QWidget*>(kPreviewPanelWindow,
                                                        Qt::FindDirectChildrenOnly);
    }
    if (panel != nullptr) {
        // Out of the dialog before the dialog goes, so it does not take the
        // panel down with its children.
        panel->setParent(state.panelOldParent, state.panelOldFlags);
    }
    state.dialogWindow.clear();
    state.panelOldParent.clear();
    runtime.UnloadWindow(kPreviewPanelWindow);
}

// Opened and closed with the dialog, whichever way it closes.
class PreviewSession {
public:
    PreviewSession(Runtime& runtime, QFileDialog& dialog) : runtime_(runtime) {
        openPreview(runtime, dialog);
    }
    ~PreviewSession() { closePreview(runtime_); }
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

private:
    Runtime& runtime_;
};

// The folder a first dialog opens in: the user's pictures, else home. Later
// dialogs of the same run open where the last one was confirmed.
void chooseStartFolder(QFileDialog& dialog) {
    if (dialog.directory() != QDir::current()) {
        return;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    dialog.setDirectory(QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
}

} // namespace

QStringList PictureNameFilters() {
    const QStringList parts = filterParts();
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

QStringList PictureFilterDescriptions() {
    const QStringList parts = filterParts();
    QStringList descriptions;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        descriptions << parts[i];
    }
    return descriptions;
}

const PreviewState& previewState() {
    return state;
}

void RefreshPreview(Runtime& runtime) {
    if (state.label == nullptr) {
        return;
    }
    // The window system may hold the repaint back for a moment; the captions
    // and the off-screen picture are brought up to date now all the same.
    if (previewApplies(runtime)) {
        drawPreviewIfChanged(runtime);
    } else {
        for (const QString& label :
             {pp::SizeLabel, pp::TypeLabel, pp::WidthLabel, pp::HeightLabel}) {
            setCaption(runtime, label, QString());
        }
        previewTexts().lastDrawnPath.clear();
        dropPendingDrawings();
    }
    state.label->repaint();
}

void RegisterHandlers(Runtime& runtime) {
    runtime.RegisterForm(MakePreviewPanelForm());
    runtime.RegisterHandler({kPreviewPanelWindow, pp::PreviewCheck, event::Click,
                             [](Runtime& rt, const EventArgs&) -> EventResult {
                                 RefreshPreview(rt);
                                 return {};
                             }});
}

QString PickPictureFile(Runtime& runtime) {
    if (runtime.IsLoaded(kPreviewPanelWindow)) {
        // The last dialog's panel is still waiting for its posted unload.
        QCoreApplication::sendPostedEvents(&runtime, QEvent::MetaCall);
    }
    QWidget* over = QApplication::activeWindow();
    QWidget* owner = runtime.HandlerWindow() != nullptr ? runtime.HandlerWindow() : over;
    QFileDialog dialog(over != nullptr ? over : owner);
    dialog.setObjectName(QStringLiteral("图片对话框"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    MakeFileDialogChinese(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = PictureNameFilters();
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.constFirst());
    chooseStartFolder(dialog);

    runtime.LoadWindow(kPreviewPanelWindow);
    QString chosen;
    {
        const PreviewSession session(runtime, dialog);
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                         [&runtime](const QString& path) {
                             previewTexts().currentPath = path;
                             RefreshPreview(runtime);
                         });
        // The windows outlive the dialog's loop (see NestedLoop); ending
        // them meanwhile cancels the dialog.
        const NestedLoop loop(owner, [&dialog] { dialog.reject(); });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().constFirst();
        }
    }
    return chosen;
}

} // namespace melvaro::picker
