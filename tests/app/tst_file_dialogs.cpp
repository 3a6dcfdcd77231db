// The program's file dialogs (导入TXT文本, 自定义图片背景) speak Chinese
// whatever the system's locale: this suite runs under LANG=C.UTF-8, where
// Qt's file model would write "26 bytes", English dates and "Folder". Every
// text of the file list is read from the dialog's own view, and every cell
// must fit its column.
#include "shared/Translations.h"
#include "shell/MainForm.h"
#include "shell/Pages.h"
#include "support/AppFixture.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

using namespace melvaro;

namespace {

constexpr int kWaitMs = 20000;

// English: Latin letters and no Chinese, once the units of a size and a
// mnemonic "(&O)" are taken out ("PNG 图像" is Chinese, "Folder" is not).
bool isEnglish(const QString& text) {
    static const QRegularExpression noise(QStringLiteral("\\b[kKMGT]?B\\b|\\(&[A-Za-z]\\)|&"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    const QString rest = QString(text).remove(noise);
    return rest.contains(latin) && !rest.contains(han);
}

// The file list as the dialog shows it: one line per row, the columns
// after the name.
struct Listing {
    QStringList headers;
    QMap<QString, QStringList> rows; // by file name
    QStringList clipped;             // "name, column: text" that does not fit
};

Listing readListing(QTreeView* view) {
    Listing listing;
    const QAbstractItemModel* model = view->model();
    for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
        if (!view->isColumnHidden(column)) {
            listing.headers << model->headerData(column, Qt::Horizontal).toString();
        }
    }
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex name = model->index(row, 0, view->rootIndex());
        QStringList cells;
        for (int column = 1; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex cell = name.siblingAtColumn(column);
            const QString text = cell.data().toString();
            cells << text;
            if (view->visualRect(cell).width() < view->sizeHintForIndex(cell).width()) {
                listing.clipped << QStringLiteral("%1, %2: %3")
                                       .arg(name.data().toString())
                                       .arg(listing.headers.value(column), text);
            }
        }
        listing.rows.insert(name.data().toString(), cells);
    }
    return listing;
}

} // namespace

class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { app_.reset(); }
    void chineseListing_data();
    void chineseListing();

private:
    QAbstractButton* button(const QString& name) {
        return qobject_cast<QAbstractButton*>(app_->rt().Control(shell::kMainWindow, name));
    }
    bool write(const QString& name, const QByteArray& bytes) {
        QFile file(folder_.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir folder_;
    std::unique_ptr<test::AppFixture> app_;
};

void FileDialogsTest::initTestCase() {
    QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
    InstallChineseTranslations();
    QVERIFY(folder_.isValid());
    QVERIFY(QDir(folder_.path()).mkdir(QStringLiteral("歌词")));
    QVERIFY(write(QStringLiteral("notes.txt"), QByteArray(26, 'a')));
    QVERIFY(write(QStringLiteral("cover.png"), QByteArray(3 * 1024, 'b')));
    QVERIFY(write(QStringLiteral("data.qzx9"), QByteArray("\x01\x02\x03", 3)));
    app_ = std::make_unique<test::AppFixture>();
    QVERIFY(app_->waitUntilReady());
}

void FileDialogsTest::chineseListing_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("shownFile"); // the name filter lets it through
    QTest::newRow("导入TXT文本") << QStringLiteral("编辑器导入TXT文本")
                                 << QStringLiteral("notes.txt");
    QTest::newRow("自定义图片背景")
        << QString(shell::mw::CustomSkinButton) << QStringLiteral("cover.png");
}

void FileDialogsTest::chineseListing() {
    QFETCH(QString, opener);
    QFETCH(QString, shownFile);
    app_->rt().SetDialogRunner({});
    Listing listing;
    QStringList widgetTexts;
    test::FileDialogDriver driver([&](QFileDialog* dialog) {
        dialog->setDirectory(folder_.path());
        dialog->setViewMode(QFileDialog::Detail);
        // Every file, also one of a type the type database does not know.
        dialog->setNameFilter(QStringLiteral("*"));
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(
            view->isVisible() && view->model()->rowCount(view->rootIndex()) >= 4, kWaitMs);
        // Types and dates arrive from the model's gatherer thread.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                listing = readListing(view);
                return listing.rows.value(shownFile).value(1).isEmpty() == false &&
                       listing.rows.value(QStringLiteral("歌词")).value(1).isEmpty() == false &&
                       listing.clipped.isEmpty();
            }(),
            kWaitMs);
        for (const auto* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                widgetTexts << label->text();
            }
        }
        for (const auto* b : dialog->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && !b->text().isEmpty()) {
                widgetTexts << b->text();
            }
        }
        const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            dialog->grab().save(dir + QStringLiteral("/file-dialog-%1.png")
                                          .arg(QString::fromUtf8(QTest::currentDataTag())));
        }
        dialog->reject();
    });
    shell::ShowPage(app_->rt(), shell::Page::Settings);
    QTest::mouseClick(button(opener), Qt::LeftButton);
    QVERIFY(driver.driven());
    qInfo() << "headers:" << listing.headers << "rows:" << listing.rows;

    QVERIFY2(listing.clipped.isEmpty(), qPrintable(listing.clipped.join(QStringLiteral("; "))));
    for (const QString& header : listing.headers) {
        QVERIFY2(!isEnglish(header), qPrintable(header));
    }
    for (auto row = listing.rows.cbegin(); row != listing.rows.cend(); ++row) {
        for (const QString& cell : row.value()) {
            QVERIFY2(!isEnglish(cell), qPrintable(row.key() + u": " + cell));
        }
    }
    for (const QString& text : widgetTexts) {
        QVERIFY2(!isEnglish(text), qPrintable(text));
    }
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QStringList folder = listing.rows.value(QStringLiteral("歌词"));
    QCOMPARE(folder.value(1), QStringLiteral("文件夹"));
    QCOMPARE(folder.value(2),
             chinese.toString(QFileInfo(folder_.filePath(QStringLiteral("歌词"))).lastModified(),
                              QLocale::ShortFormat));
    const QStringList file = listing.rows.value(shownFile);
    QCOMPARE(file.value(0), shownFile == QStringLiteral("notes.txt") ? QStringLiteral("26 字节")
                                                                     : QStringLiteral("3.00 kB"));
    QVERIFY(!listing.rows.value(QStringLiteral("data.qzx9")).value(1).isEmpty());
}

// Before Qt reads the locale: the system's is C, as on a server or a
// minimal install, whatever the machine running the suite has.
int main(int argc, char* argv[]) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LANGUAGE"}) {
        qunsetenv(name);
    }
    qputenv("LANG", "C.UTF-8");
    melvaro::browser::PrepareWebEngineProcess();
    int status = 0;
    {
        QApplication app(argc, argv);
        FileDialogsTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    test::CheckLeaksNow();
    return status;
}

#include "tst_file_dialogs.moc"
