// What a page makes the program itself hold, against the real program: a
// page's blobs live in our own process and the profile's storage on disk,
// where the renderer budget never sees them.
#include "browser/BrowserWidget.h"
#include "browser/StoppedPage.h"
#include "pageguard/PageGuard.h"
#include "pageguard/PageStore.h"
#include "shared/ProcessFacts.h"
#include "support/AppFixture.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace melvaro;
using namespace melvaro::browser;
using namespace melvaro::pageguard;
using namespace melvaro::shell;
using test::evalJs;
using test::html;
using test::HttpResponse;
using test::load;
using test::TestHttpServer;
using test::toneWav;

namespace {

constexpr int kLoadTimeout = 20000;

} // namespace

class PageStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void pageStore_data();
    void pageStore();

private:
    BrowserWidget* browser(const QString& control) {
        return qobject_cast<BrowserWidget*>(app_->rt().Control(kMainWindow, control));
    }
    QWebEnginePage* musicPage() { return browser(mw::MusicPage)->view()->page(); }
    void click(const QString& button) {
        QTest::mouseClick(app_->find<QAbstractButton>(button), Qt::LeftButton);
    }
    QString other(const QString& path) const {
        return QStringLiteral("http://localhost:%1").arg(server_.port()) + path;
    }

    TestHttpServer server_;
    std::unique_ptr<test::AppFixture> app_;
};

void PageStoreTest::init() {
    QVERIFY(server_.isListening());
    if (app_ == nullptr || !app_->rt().IsLoaded(kMainWindow)) {
        app_.reset();
        app_ = std::make_unique<test::AppFixture>();
    }
    QVERIFY(app_->waitUntilReady({mw::MusicPage, mw::LyricsPage}));
}

void PageStoreTest::cleanupTestCase() {
    app_.reset();
}

void PageStoreTest::pageStore_data() {
    QTest::addColumn<QString>("script"); // run in the music page
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("diskBudgetMiB"); // 0: the program's own
    // 16 MiB a blob, 2 GiB at most should the budget fail (where the engine
    // stops taking blobs anyway).
    const QString flood =
        QStringLiteral("const c = new Uint8Array(16 << 20); c.fill(7); self.made = 0;"
                       " setInterval(() => { if (made < 128) { ++made; %1; } }, 40)");
    const QString kept =
        QStringLiteral("self.kept = []; ") + flood.arg(QStringLiteral("kept.push(new Blob([c]))"));
    QTest::newRow("blobs kept in an array") << kept << true << 0;
    QTest::newRow("object addresses, the blobs let go")
        << flood.arg(QStringLiteral("URL.createObjectURL(new Blob([c]))")) << true << 0;
    QTest::newRow("blobs kept by a worker")
        << QStringLiteral("new Worker(URL.createObjectURL(new Blob([\"%1\"],"
                          " {type: 'text/javascript'})))")
               .arg(kept)
        << true << 0;
    // An ordinary player: the song fetched as a blob, copied into another
    // one of its type, and played from its object address.
    QTest::newRow("a player builds its song once")
        << QStringLiteral("fetch('/song.wav').then(r => r.blob()).then(b => b.arrayBuffer())"
                          ".then(bytes => { const a = document.createElement('audio'); a.id = 'a';"
                          " a.src = URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'}));"
                          " document.body.append(a); a.play(); })")
        << false << 0;
    // Its storage on disk, 8 MiB of noise a record (1 GiB at most), with a
    // smaller budget than the program's so the row stays short.
    QTest::newRow("a page filling its storage on disk")
        << QStringLiteral(
               "const c = new Uint8Array(8 << 20); for (let i = 0; i < c.length; i += 65536)"
               " crypto.getRandomValues(c.subarray(i, i + 65536)); window.made = 0;"
               " const open = indexedDB.open('flood', 1);"
               " open.onupgradeneeded = () => open.result.createObjectStore('s');"
               " open.onsuccess = () => { const db = open.result; const put = () => {"
               " if (made >= 128) return; const t = db.transaction('s', 'readwrite');"
               " t.objectStore('s').put(c, ++made); t.oncomplete = put; }; put(); put(); }")
        << true << 192;
}

// A page's blobs live in our own process, where the renderer budget never
// sees them: a page making them without end is stopped, what it held is
// given back, and nothing of it lands on disk; an ordinary player's blob
// costs it nothing.
void PageStoreTest::pageStore() {
    QFETCH(QString, script);
    QFETCH(bool, stopped);
    QFETCH(int, diskBudgetMiB);
    server_.route("/player.html", html("<h1>播放器</h1>"));
    server_.route("/lyrics.html", html("<h1>歌词</h1>"));
    server_.route("/song.wav", HttpResponse::ok(toneWav(330), "audio/wav")); // 5 MiB
    BrowserWidget* music = browser(mw::MusicPage);
    BrowserWidget* lyrics = browser(mw::LyricsPage);
    QVERIFY(load(lyrics, QUrl(other(QStringLiteral("/lyrics.html")))));
    click(QStringLiteral("音乐按钮"));
    const QUrl player(server_.url(QStringLiteral("/player.html")));
    QVERIFY(load(music, player));
    const qint64 lyricsPid = lyrics->view()->page()->renderProcessPid();
    const qint64 musicPid = musicPage()->renderProcessPid();
    QVERIFY(lyricsPid > 0 && musicPid > 0 && lyricsPid != musicPid);
    PageGuard& guard = app_->app->pageGuard();
    const PageStoreBudget usual = guard.pageStoreBudget();
    const auto restore = qScopeGuard([&] { guard.setPageStoreBudget(usual); });
    PageStoreBudget budget = usual;
    if (diskBudgetMiB > 0) {
        budget.disk = qint64(diskBudgetMiB) << 20;
    }
    guard.setPageStoreBudget(budget);
    const QString storage = app_->storage.path() + QStringLiteral("/storage");

    const qint64 before = facts::ProcessMemoryBytes(::getpid()).value_or(0);
    qint64 mostMemory = before;
    qint64 mostDisk = 0;
    QTimer measure;
    connect(&measure, &QTimer::timeout, this, [&] {
        mostMemory = std::max(mostMemory, facts::ProcessMemoryBytes(::getpid()).value_or(0));
        mostDisk = std::max(mostDisk, facts::FolderDiskBytes(storage));
    });
    measure.start(100);
    musicPage()->runJavaScript(script);
    if (stopped) {
        QTRY_VERIFY_WITH_TIMEOUT(music->stoppedPage() != nullptr, 30000);
        QTRY_VERIFY(music->stoppedPage()->isVisible());
        QCOMPARE(music->stoppedPage()->findChild<QLabel*>(QStringLiteral("stoppedDetail"))->text(),
                 QStringLiteral("网页占用的内存过多，为保护系统已将其停止。"));
        QTRY_VERIFY(::kill(pid_t(musicPid), 0) != 0 || musicPage()->renderProcessPid() != musicPid);
    } else {
        // Played from its blob for a few seconds: the budget has looked many
        // times meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(
            evalJs(musicPage(), QStringLiteral("document.getElementById('a') ? "
                                               "document.getElementById('a').currentTime : 0"))
                    .toDouble() > 4.0,
            kLoadTimeout);
        QVERIFY(music->stoppedPage() == nullptr);
        QCOMPARE(musicPage()->renderProcessPid(), musicPid);
    }
    // The other page lives on in its own renderer.
    QCOMPARE(lyrics->view()->page()->renderProcessPid(), lyricsPid);
    QCOMPARE(evalJs(lyrics->view()->page(), QStringLiteral("6 * 7")).toInt(), 42);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back (its quarantine), so the
    // process's size says nothing of what the engine gave back; the plain
    // build checks it.
#else
    // What the page made is given back; at most the budget was ever held
    // for it, and the measuring's own lag.
    QTRY_VERIFY2_WITH_TIMEOUT(
        facts::ProcessMemoryBytes(::getpid()).value_or(0) < before + (qint64(128) << 20),
        qPrintable(QStringLiteral("%1 MiB, %2 MiB before")
                       .arg(facts::ProcessMemoryBytes(::getpid()).value_or(0) >> 20)
                       .arg(before >> 20)),
        10000);
    QVERIFY2(mostMemory < before + budget.memory + (qint64(384) << 20),
             qPrintable(QStringLiteral("%1 MiB at most, %2 MiB before")
                            .arg(mostMemory >> 20)
                            .arg(before >> 20)));
#endif
    measure.stop();
    // Blobs never reach the disk; storage at most its budget, and what
    // the page wrote between two looks.
    const qint64 diskBound = diskBudgetMiB > 0 ? 2 * budget.disk : qint64(64) << 20;
    QVERIFY2(mostDisk < diskBound, qPrintable(QStringLiteral("%1 MiB").arg(mostDisk >> 20)));
    qInfo("memory at most %+lld MiB, disk at most %lld MiB", (mostMemory - before) >> 20,
          mostDisk >> 20);
    QVERIFY(!QFileInfo(storage + QStringLiteral("/blob_storage")).isDir());
    if (stopped) {
        QTest::mouseClick(
            music->stoppedPage()->findChild<QAbstractButton*>(QStringLiteral("stoppedReload")),
            Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            evalJs(musicPage(), QStringLiteral("document.querySelector('h1').textContent"))
                .toString(),
            QStringLiteral("播放器"), kLoadTimeout);
        QVERIFY(music->stoppedPage() == nullptr);
    }
}

MELVARO_TEST_MAIN(PageStoreTest)
#include "tst_page_store.moc"
