// The picture dialog driven for real: docking, the preview, and closing.
#include "PictureFixtures.h"
#include "picker/PictureDialog.h"
#include "picker/PreviewCaptions.h"
#include "picker/PreviewForm.h"
#include "picker/PreviewPicture.h"
#include "picker/PreviewTexts.h"
#include "runtime/PropertyIndex.h"
#include "shared/Translations.h"
#include "support/FatalErrors.h"
#include "support/Files.h"
#include "support/Metafiles.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace melvaro;
using namespace melvaro::picker;

namespace {

// The limit in milliseconds for a single wait; waits end early once their condition holds.
constexpr int kWait = 20000;

// The file type box's entries, as the user reads them.
const QStringList kFilterDescriptions{
    QStringLiteral("所有图片文件(*.bmp;*.jpg;*.gif;*.tif;*.png;*.wmf;*.emf;*.ico)"),
    QStringLiteral("图片文件(*.bmp)"),
    QStringLiteral("图片文件(*.jpg;*.jpeg)"),
    QStringLiteral("图片文件(*.gif)"),
    QStringLiteral("图片文件(*.tif;*.tiff)"),
    QStringLiteral("图片文件(*.png)"),
    QStringLiteral("图片文件(*.wmf)"),
    QStringLiteral("图片文件(*.emf)"),
    QStringLiteral("图标文件(*.ico)"),
};

// Counts the paints of a widget, to tell a repaint happened.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false passes the event on, so the watched widget still paints as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

void saveShot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name);
}

} // namespace

class PictureDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Exists from init() to cleanup(), so each test function and data row has its own runtime,
    // with handlers registered anew.
    std::unique_ptr<Runtime> rt;
    QString photo; // a large picture: stretched
    QString icon;  // a small one: centred
    // Plain text under a .png name: the extension gets it past the file filter, the content cannot
    // be decoded.
    QString notPicture;
    QString folder;

    // Ends the whole run on failure, since the tests mean nothing without their files. It needs no
    // runtime, so the data functions can use it too.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        if (!test::writeFile(path, bytes)) {
            qFatal("cannot write fixture");
        }
        return path;
    }

    // Reads the property through the runtime instead of the Qt widget, so it shows what the
    // program's own code would get.
    QString caption(const QString& label) {
        return rt->GetProperty(kPreviewPanelWindow, label, prop::PlainLabel::Caption).toString();
    }
    QStringList captions() {
        return {caption(pp::SizeLabel), caption(pp::TypeLabel), caption(pp::WidthLabel),
                caption(pp::HeightLabel)};
    }
    // To be called while the dialog is up, as the panel is unloaded after it closes.
    QWidget* pictureLabel() {
        return qobject_cast<QWidget*>(rt->Control(kPreviewPanelWindow, pp::PictureLabel));
    }

    // Runs PickPictureFile with `drive` running inside its modal loop.
    QString pick(const std::function<void(QFileDialog*)>& drive) {
        // Has to exist before the call below, which blocks until the dialog closes; the driver
        // gets hold of the dialog from within that loop.
        test::FileDialogDriver driver(
            [&](QFileDialog* dialog) {
                // Opens the fixtures' directory first, so that clickEntry() finds its files
                // listed.
                dialog->setDirectory(dir.path());
                drive(dialog);
            },
            60000);
        const QString result = PickPictureFile(*rt);
        // QVERIFY2 contains a plain return, which a function returning a QString cannot hold; the
        // lambda gives it a void function to leave. A failure is recorded, and the result is still
        // returned.
        [&] { QVERIFY2(driver.driven(), "the dialog was not driven"); }();
        return result;
    }

    // A click on the file's row in whichever view the dialog shows.
    static bool clickEntry(QFileDialog* dialog, const QString& path) {
        auto* model = dialog->findChild<QFileSystemModel*>();
        QAbstractItemView* view = nullptr;
        for (auto* v : dialog->findChildren<QAbstractItemView*>()) {
            if (v->isVisible() && (v->objectName() == QStringLiteral("listView") ||
                                   v->objectName() == QStringLiteral("treeView"))) {
                view = v;
            }
        }
        if (view == nullptr) {
            return false;
        }
        // The views show the file model through the dialog's proxy.
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(view->model());
        QModelIndex index;
        const bool found = QTest::qWaitFor(
            [&] {
                index = proxy != nullptr ? proxy->mapFromSource(model->index(path))
                                         : model->index(path);
                return index.isValid() && view->visualRect(index).isValid();
            },
            kWait);
        if (!found) {
            return false;
        }
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        return previewTexts().currentPath == path;
    }

    static void clickButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }

    // Checks that closing left nothing behind for the next dialog. The state and texts must be
    // reset already; only the unloading of the panel is waited for.
    void verifyReleased() {
        const PreviewState& s = previewState();
        QVERIFY(s.memoryBitmap == nullptr);
        QVERIFY(s.labelPaintFilter == nullptr);
        QVERIFY(s.dialogWindow.isNull());
        QVERIFY(s.label.isNull());
        QVERIFY(previewTexts().currentPath.isEmpty());
        QVERIFY(previewTexts().lastDrawnPath.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!rt->IsLoaded(kPreviewPanelWindow), kWait);
    }

private slots:
    void initTestCase() {
        // At 1200 by 900 the photo is larger than the preview and gets stretched to it; the 40 by
        // 30 icon below fits and is centred.
        photo = write(QStringLiteral("photo.jpg"),
                      test::encodeWith(test::plainImage(1200, 900, QColor(200, 40, 40)), "JPEG"));
        icon = write(QStringLiteral("small.png"),
                     test::encodeWith(test::plainImage(40, 30, QColor(30, 60, 220)), "PNG"));
        notPicture = write(QStringLiteral("notes.png"), QByteArray("just some text\n"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        folder = dir.filePath(QStringLiteral("folder"));
    }
    void init() {
        rt = std::make_unique<Runtime>();
        // Set up before any dialog opens, so that a fatal error raised by the runtime counts as a
        // test failure.
        test::failOnFatalErrors(*rt);
        RegisterHandlers(*rt);
    }
    void cleanup() { rt.reset(); }

    void docksThePanelAndWidensTheDialog() {
        int plainWidth = 0;
        QString okText;

        QRect dialogRect, panelRect, okRect, lookInRect, screenRect, panelAfterResize;
        QStringList filterItems;
        QString selectedFilter;
        QString panelParent;
        bool checked = false;
        pick([&](QFileDialog* dialog) {
            saveShot(dialog, QStringLiteral("picture_dialog_open.png"));
            // The dialog's own width, as Qt lays it out without the panel
            // (in the same language).
            QFileDialog plain;
            plain.setOption(QFileDialog::DontUseNativeDialog);
            plain.setOption(QFileDialog::HideNameFilterDetails);
            plain.setFileMode(QFileDialog::ExistingFile);
            plain.setNameFilters(PictureNameFilters());
            plain.setSizeGripEnabled(true);
            plain.adjustSize();
            plainWidth = plain.width();
            QWidget* panel = rt->Window(kPreviewPanelWindow);
            panelParent =
                panel->parentWidget() != nullptr ? panel->parentWidget()->objectName() : QString();
            panelRect = panel->geometry();
            dialogRect = dialog->frameGeometry();
            screenRect = QGuiApplication::primaryScreen()->geometry();
            auto* ok = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                           ->button(QDialogButtonBox::Open);
            okRect = QRect(ok->mapTo(dialog, QPoint(0, 0)), ok->size());
            okText = ok->text();
            auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
            lookInRect = QRect(lookIn->mapTo(dialog, QPoint(0, 0)), lookIn->size());
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < types->count(); ++i) {
                filterItems << types->itemText(i);
            }
            // What the user sees chosen (from Qt 6.5 selectedNameFilter()
            // carries the patterns even with their details hidden).
            selectedFilter = types->currentText();
            // A later resize by the user moves nothing.
            dialog->resize(dialog->width() + 120, dialog->height() + 60);
            QCoreApplication::processEvents();
            panelAfterResize = panel->geometry();
            checked =
                rt->GetProperty(kPreviewPanelWindow, pp::PreviewCheck, prop::PlainCheck::Checked)
                    .toBool();
            dialog->reject();
        });
        QCOMPARE(panelParent, QStringLiteral("图片对话框"));
        QCOMPARE(panelRect.size(), QSize(172, 370));
        QCOMPARE(panelAfterResize, panelRect);
        QVERIFY2(okText.contains(QStringLiteral("打开")), qPrintable(okText));
        QCOMPARE(panelRect.left(), okRect.left() + okRect.width() + 5);
        QCOMPARE(panelRect.top(), lookInRect.top());
        QCOMPARE(dialogRect.width(), plainWidth + 172);
        QCOMPARE(dialogRect.left(), (screenRect.width() - dialogRect.width()) / 2);
        QVERIFY(checked);
        QCOMPARE(filterItems, kFilterDescriptions);
        QCOMPARE(selectedFilter, kFilterDescriptions.constFirst());
        verifyReleased();
    }

    void previewFollowsTheSelection() {
        QStringList photoCaptions, folderCaptions, offCaptions, onCaptions;
        QString folderPath;
        // The repaint count of decodes starts at -1 because 0 is the expected result: leaving
        // early must not look like success. The other two are expected above 0, so 0 serves them
        // as a start.
        int decodesOnRepaint = -1, paintsOnRepaint = 0, decodesOnRecheck = 0;
        QColor photoPixel, folderPixel;
        QColor iconCorner, iconCentre;
        pick([&](QFileDialog* dialog) {
            PaintCounter counter;
            pictureLabel()->installEventFilter(&counter);
            // If a click fails, the function leaves at once; the values not yet stored keep their
            // defaults and fail the comparisons below.
            if (!clickEntry(dialog, photo)) {
                return;
            }
            photoCaptions = captions();
            saveShot(dialog, QStringLiteral("picture_dialog_photo.png"));
            photoPixel = pictureLabel()->grab().toImage().pixelColor(5, 5);

            // Covered by another window and uncovered: painted again from
            // the off-screen copy, not decoded again.
            const int decodes = PreviewDecodeCount();
            // Both counters are read after the grab above, because grab() itself paints the label.
            const int paints = counter.paints;
            QWidget cover;
            cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            // Placed exactly over the dialog in screen coordinates, so the whole picture is
            // hidden.
            cover.setGeometry(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size()));
            cover.show();
            const bool exposed = QTest::qWaitForWindowExposed(&cover, kWait);
            cover.hide();
            // Qt may serve the uncovered area from its backing store without
            // painting any widget (whether it paints depends on the window
            // manager's activation timing), so ask for the paint an expose
            // would need: it must come from the kept copy, not a new decode.
            pictureLabel()->update();
            // An exposure that timed out counts as no repaint and fails the check on paints below.
            const bool repainted =
                exposed && QTest::qWaitFor([&] { return counter.paints > paints; }, kWait);
            paintsOnRepaint = repainted ? counter.paints - paints : 0;
            decodesOnRepaint = PreviewDecodeCount() - decodes;

            if (!clickEntry(dialog, icon)) {
                return;
            }
            const QImage shot = pictureLabel()->grab().toImage();
            // One point near the corner and one well inside: a centred 40 by 30 picture leaves the
            // first white and covers the second.
            iconCorner = shot.pixelColor(2, 2);
            iconCentre = shot.pixelColor(75, 100);

            if (!clickEntry(dialog, folder)) {
                return;
            }
            // A folder becomes the current path like a file, but has no captions and no picture.
            folderPath = previewTexts().currentPath;
            folderCaptions = captions();
            folderPixel = pictureLabel()->grab().toImage().pixelColor(5, 5);

            // Back to a real picture, so that switching the preview off has something to clear.
            if (!clickEntry(dialog, photo)) {
                return;
            }
            auto* check =
                qobject_cast<QCheckBox*>(rt->Control(kPreviewPanelWindow, pp::PreviewCheck));
            // Aims at the left edge, where the tick box is; the middle of a wide check box may lie
            // beyond its text and not react.
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
            offCaptions = captions();
            // Read after switching off, so the difference covers the switching on alone.
            const int beforeRecheck = PreviewDecodeCount();
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
            onCaptions = captions();
            decodesOnRecheck = PreviewDecodeCount() - beforeRecheck;
            // The counter is local to this function and the label is still there, so the filter
            // comes off before Cancel closes the dialog.
            pictureLabel()->removeEventFilter(&counter);
            clickButton(dialog, QDialogButtonBox::Cancel);
        });
        const QStringList photoExpected{SizeCaption(QFileInfo(photo).size()), "JPEG 图片",
                                        "1200 像素", "900 像素"};
        QCOMPARE(photoCaptions, photoExpected);
        // JPEG is lossy, so the colour is compared with a tolerance: red from 181 to 219 for the
        // original 200, and green below 70 for 40.
        QVERIFY2(std::abs(photoPixel.red() - 200) < 20 && photoPixel.green() < 70,
                 qPrintable(photoPixel.name()));
        QVERIFY(paintsOnRepaint > 0);
        QCOMPARE(decodesOnRepaint, 0);
        QCOMPARE(iconCorner, QColor(Qt::white));
        QCOMPARE(iconCentre, QColor(30, 60, 220));
        QCOMPARE(folderPath, folder);
        QCOMPARE(folderCaptions, QStringList({"", "", "", ""}));
        // The photo must be gone from the label, not just its captions.
        QVERIFY(folderPixel != photoPixel);
        QCOMPARE(offCaptions, QStringList({"", "", "", ""}));
        QCOMPARE(onCaptions, photoCaptions);
        // Switching on again decodes the selected picture anew, and does so once.
        QCOMPARE(decodesOnRecheck, 1);
        verifyReleased();
    }

    // Metafiles are drawn by the sandboxed helper when its answer comes: a
    // small one centred at its bounds' size, a large one stretched; a large
    // picture when its decode on a worker thread ends. The captions are the
    // header's, at once.
    void drawnWhenTheAnswerComes_data() {
        // QTest calls this before init(), when there is no runtime; it just writes files and works
        // out the expected captions.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("centred");
        const QColor colour(30, 140, 200);
        const QString small = write(QStringLiteral("small.emf"), test::filledEmf(60, 40, colour));
        QTest::newRow("small emf")
            << small
            << QStringList{SizeCaption(QFileInfo(small).size()), "EMF 图片", "60 像素", "40 像素"}
            << true;
        const QString large = write(QStringLiteral("large.wmf"), test::filledWmf(400, 300, colour));
        QTest::newRow("large wmf")
            << large
            << QStringList{SizeCaption(QFileInfo(large).size()), "WMF 图片", "400 像素", "300 像素"}
            << false;
        // 2400 by 1800 is 4.32 million pixels. The name hides the member of the same name within
        // this function.
        const QString photo = write(QStringLiteral("large.png"),
                                    test::encodeWith(test::plainImage(2400, 1800, colour), "PNG"));
        QTest::newRow("four-megapixel picture") << photo
                                                << QStringList{SizeCaption(QFileInfo(photo).size()),
                                                               "PNG 图片", "2400 像素", "1800 像素"}
                                                << false;
    }
    void drawnWhenTheAnswerComes() {
        QFETCH(QString, path);
        QFETCH(QStringList, shown);
        QFETCH(bool, centred);
        const QColor colour(30, 140, 200);
        QStringList captionsAtOnce;
        QColor centre, corner;
        pick([&](QFileDialog* dialog) {
            if (!clickEntry(dialog, path)) {
                return;
            }
            // Read before any waiting, so the captions have to be there before the drawing is.
            captionsAtOnce = captions();
            // Whether it came or not is checked below, once the dialog is shut.
            (void)QTest::qWaitFor(
                [&] {
                    // Stored on every poll, so if time runs out the comparison below reports the
                    // colour last seen. An exact match is possible because PNG is lossless and the
                    // metafiles are filled with one colour.
                    centre = pictureLabel()->grab().toImage().pixelColor(75, 100);
                    return centre == colour;
                },
                kWait);
            // Taken after the wait, as a corner grabbed before the picture arrives would say
            // nothing about centring.
            corner = pictureLabel()->grab().toImage().pixelColor(2, 2);
            saveShot(dialog,
                     QStringLiteral("picture_dialog_%1.png").arg(QFileInfo(path).completeSuffix()));
            clickButton(dialog, QDialogButtonBox::Cancel);
        });
        QCOMPARE(captionsAtOnce, shown);
        QCOMPARE(centre, colour);
        // A centred picture leaves the corner white; a stretched one covers it with its own
        // colour.
        QCOMPARE(corner, centred ? QColor(Qt::white) : colour);
        verifyReleased();
    }

    void undecodableFileShowsItsSize() {
        QStringList shown;
        pick([&](QFileDialog* dialog) {
            if (clickEntry(dialog, notPicture)) {
                shown = captions();
            }
            dialog->close(); // the close box
        });
        // The file has 15 bytes, which the caption gives as 0 KB. Its type is unknown in spite of
        // the .png name, and the dimensions are zero instead of empty as for a folder.
        QCOMPARE(shown, QStringList({"0 KB", "未知 图片", "0 像素", "0 像素"}));
        verifyReleased();
    }

    void closingReturnsTheRightResult_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("chosen");
        // The numbers select the branch in the test's switch: 0 opens, 1 cancels, and anything
        // else closes the window.
        QTest::newRow("ok") << 0 << true;
        QTest::newRow("cancel") << 1 << false;
        QTest::newRow("close box") << 2 << false;
    }
    void closingReturnsTheRightResult() {
        QFETCH(int, how);
        QFETCH(bool, chosen);
        // Both rounds use the same runtime, so whatever the first dialog left behind would show in
        // the second.
        for (int round = 0; round < 2; ++round) { // again: a clean start each time
            bool startedClean = false;
            const QString result = pick([&](QFileDialog* dialog) {
                // The expected state before any click: no path, the off-screen bitmap already
                // made, and the preview ticked.
                startedClean = previewTexts().currentPath.isEmpty() &&
                               previewState().memoryBitmap != nullptr &&
                               rt->GetProperty(kPreviewPanelWindow, pp::PreviewCheck,
                                               prop::PlainCheck::Checked)
                                   .toBool();
                auto* check =
                    qobject_cast<QCheckBox*>(rt->Control(kPreviewPanelWindow, pp::PreviewCheck));
                // Unticks the preview, which the next round must find ticked again. clickEntry()
                // still has to succeed, so the selected path is followed even with the preview
                // off.
                QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
                if (!clickEntry(dialog, icon)) {
                    return;
                }
                switch (how) {
                case 0:
                    clickButton(dialog, QDialogButtonBox::Open);
                    break;
                case 1:
                    clickButton(dialog, QDialogButtonBox::Cancel);
                    break;
                default:
                    dialog->close();
                    break;
                }
            });
            QVERIFY(startedClean);
            // Only Open returns the path; Cancel and the close box give an empty string although a
            // file was selected.
            QCOMPARE(result, chosen ? icon : QString());
            verifyReleased();
        }
    }
};

// Qt's texts in Chinese, as the program has them.
int main(int argc, char* argv[]) {
    // A main of its own instead of QTEST_MAIN, because the order matters: Qt WebEngine's setup
    // comes before the application object, and translations can be installed only once that object
    // exists. The check for the Chinese text on the Open button relies on them.
    melvaro::browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    melvaro::InstallChineseTranslations();
    PictureDialogTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_picture_dialog.moc"
