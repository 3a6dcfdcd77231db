// The browser's texts, dialog counts and process facts, without widgets.
#include "browser/DialogStreak.h"
#include "browser/PageConsole.h"
#include "browser/PageTexts.h"
#include "browser/ProfileStorage.h"
#include "pageguard/PageHang.h"
#include "pageguard/PageRest.h"
#include "pageguard/PageStore.h"
#include "pageguard/RendererMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace melvaro::browser;
using namespace melvaro::pageguard;

namespace {

// One look of the page store's ledger, as changes since the look before:
// the time passed, what the program and its storage grew by (MiB), and the
// CPU time the renderers A and B used (-1: the renderer is gone).
struct StoreStep {
    // A step with no values given is half a second in which nothing grew and neither renderer used
    // CPU time, so a row names just what differs.
    int ms = 500;
    int memoryMiB = 0;
    int diskMiB = 0;
    int cpuA = 0;
    int cpuB = 0;
};
using StoreSteps = QList<StoreStep>;

// Gives n equal steps; the rows join such runs with + to build a longer history, for example three
// floods, a pause and two more floods.
StoreSteps times(int n, StoreStep step) {
    return StoreSteps(n, step);
}

} // namespace

// addColumn and QFETCH carry the steps in a QVariant, which needs the list type known to Qt's
// meta-type system. The macro specializes a Qt template, so it has to stand at global scope, after
// the anonymous namespace is closed.
Q_DECLARE_METATYPE(StoreSteps)

class BrowserTextsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the _data slot first, then runs the slot of the same name once per row. The
    // columns must match the QFETCH names and types there, or the test aborts.
    void hostLabel_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::newRow("host") << "http://y.qq.com/player/"
                              << "y.qq.com";
        QTest::newRow("port") << "http://localhost:8080/a"
                              << "localhost:8080";
        // Everything before the @ is a user name in a URL, so the host that is really contacted is
        // evil.test, and the label must show that one.
        QTest::newRow("user info is not the host") << "http://y.qq.com@evil.test/"
                                                   << "evil.test";
        // This address has no host; the label falls back to the whole address instead of being
        // empty.
        QTest::newRow("blank") << "about:blank"
                               << "about:blank";
    }
    void hostLabel() {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QCOMPARE(HostLabel(QUrl(url)), label);
    }

    void popupTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString login = QStringLiteral("http://login.example:81/in?x=1");
        QTest::newRow("title and host") << "登录" << login << "登录 - login.example:81";
        QTest::newRow("no title yet") << "" << login << "login.example:81";
        // A title that merely repeats the address is treated like no title at all, so the host and
        // port appear once.
        QTest::newRow("address as title") << login << login << "login.example:81";
        // The pair \r\n counts as one break: b and c end up one space apart, not two.
        QTest::newRow("lines joined") << "a\nb\r\nc" << login << "a b c - login.example:81";
        // U+202E makes the text after it display from right to left. It is dropped without a
        // replacement, so no space is left at the front, and it can't turn the host that follows
        // around.
        QTest::newRow("direction override")
            << QString(QChar(0x202E)) + "lapyap" << login << "lapyap - login.example:81";
        // The title is cut to 60 characters before the host is appended. With the cut made on the
        // finished string, a page could push its own host out of sight with a long title.
        QTest::newRow("long title cut, host kept")
            << QString(100, QLatin1Char('x')) << login
            << QString(60, QLatin1Char('x')) + QChar(0x2026) + " - login.example:81";
    }
    void popupTitle() {
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(PopupWindowTitle(title, QUrl(url)), expected);
    }

    void dialogText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chars");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("shown");
        // Each row gives a limit on characters and one on lines; this text stays below both and
        // comes back unchanged, without an ellipsis.
        QTest::newRow("plain") << "你好" << 10 << 3 << "你好";
        QTest::newRow("line breaks kept") << "a\r\nb\nc" << 10 << 3 << "a\nb\nc";
        // Three lines are allowed, so the fourth is dropped and the ellipsis goes directly after
        // the c, not on a line of its own.
        QTest::newRow("too many lines") << "a\nb\nc\nd" << 10 << 3 << "a\nb\nc…";
        // The ellipsis is not counted in the limit: three characters are kept and the result is
        // four long.
        QTest::newRow("too long") << "abcdef" << 3 << 3 << "abc…";
        // Both control characters become one space each. The NUL is added as a QChar because
        // inside the literal it would end the string at that point.
        QTest::newRow("tab and NUL") << QString("a\tb") + QChar(0) + "c" << 10 << 3 << "a b c";
    }
    void dialogText() {
        QFETCH(QString, text);
        QFETCH(int, chars);
        QFETCH(int, lines);
        QFETCH(QString, shown);
        QCOMPARE(PageTextForDisplay(text, chars, lines), shown);
    }

    // What a hostile page writes to its console, as the standard error gets it.
    void consoleLine_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written"); // after the prefix
        QTest::newRow("plain") << "播放失败"
                               << "播放失败";
        // Written raw, the line break would end this entry and start a second one that looks like
        // the program's own. Escaped, the whole message stays on one line behind its prefix.
        QTest::newRow("forged line") << "x\nmelvaro: update installed\r\n"
                                     << "x\\nmelvaro: update installed\\r\\n";
        // The first sequence sets a terminal's title, the second clears its screen. With ESC and
        // BEL written out as text, the terminal shows them and doesn't obey them.
        QTest::newRow("terminal escape") << "\x1b]0;owned\x07\x1b[2J"
                                         << "\\x1b]0;owned\\x07\\x1b[2J";
        // The message holds a real backslash and an n. Doubling the backslash keeps it distinct
        // from an escaped line break, which is written with a single one.
        QTest::newRow("backslash stays readable") << "a\\nb"
                                                  << "a\\\\nb";
        QTest::newRow("C1 control and DEL")
            << QString(QChar(0x9b)) + "31m" + QChar(0x7f) << "\\x9b31m\\x7f";
        QTest::newRow("direction override") << QString(QChar(0x202E)) + "gnp.exe"
                                            << "\\u202egnp.exe";
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                        << "a\\u2028b";
        // Half of a surrogate pair is not a character and has no valid UTF-8 form, so it is
        // written as its number.
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + "z"
                                        << "\\ud800z";
        // This character is also stored as two surrogates, but as a complete pair. A check of
        // single QChars would escape it wrongly.
        QTest::newRow("emoji kept")
            << QString::fromUcs4(U"\U0001F3B5") << QString::fromUcs4(U"\U0001F3B5");
        // The limit applies to the message alone; the prefix and the ellipsis come on top of it.
        QTest::newRow("long message cut")
            << QString(100000, QLatin1Char('a'))
            << QString(kConsoleChars, QLatin1Char('a')) + QChar(0x2026);
    }
    void consoleLine() {
        QFETCH(QString, message);
        QFETCH(QString, written);
        // Level, source and line number are the same for each row, so the comparison below can
        // spell out the prefix once and leave the message to the data.
        const QString line = ConsoleLine(u"error", QStringLiteral("127.0.0.1:8080"), 7, message);
        QCOMPARE(line,
                 QStringLiteral("melvaro: page 127.0.0.1:8080 console.error (line 7): ") + written);
    }

    void consoleRate() {
        using namespace std::chrono_literals;
        // Ten messages a second on average, with at most 40 saved up for a burst. Times are handed
        // to admit, so the test covers 70 seconds without waiting.
        ConsoleRate rate(10, 40);
        const ConsoleRate::Clock::time_point start{};
        int admitted = 0;
        for (int i = 0; i < 10000; ++i) { // a flood in one instant: the burst
            admitted += rate.admit(start) ? 1 : 0;
        }
        QCOMPARE(admitted, 40);
        // What was refused is counted, here 9960. Taking the number also resets it, which is why
        // the second call gives 0.
        QCOMPARE(rate.takeDropped(), 10000 - 40);
        QCOMPARE(rate.takeDropped(), 0);
        // A flood for 10 s, a message every millisecond: ten a second.
        admitted = 0;
        // The burst is used up at the start, so only what is earned since then gets through: 10 s
        // at ten a second, about 100. The range of 99 to 101 leaves room for rounding at either
        // end.
        for (int ms = 1; ms <= 10000; ++ms) {
            admitted += rate.admit(start + std::chrono::milliseconds(ms)) ? 1 : 0;
        }
        QVERIFY2(admitted >= 99 && admitted <= 101, qPrintable(QString::number(admitted)));
        // Quiet for a minute: a burst again, no more.
        admitted = 0;
        // The last message came at 10 s, so 60 s have passed and would earn 600 at ten a second.
        // The cap holds that at 40, and the other 60 are refused.
        for (int i = 0; i < 100; ++i) {
            admitted += rate.admit(start + 70s) ? 1 : 0;
        }
        QCOMPARE(admitted, 40);
    }

    void dialogStreak() {
        DialogStreak streak;
        // The question is put before each dialog is counted, so the answer concerns the dialog
        // about to be shown. The offer must stay away until the full number has been shown.
        for (int shown = 0; shown < DialogStreak::kShownBeforeOffer; ++shown) {
            QVERIFY(!streak.offersBlocking());
            streak.dialogShown();
        }
        QVERIFY(streak.offersBlocking()); // the fourth
        QVERIFY(!streak.blocked());
        // The offer alone blocks nothing; that takes this separate call.
        streak.block();
        QVERIFY(streak.blocked());
        // A reset clears both the block and the count, so the next page starts with all its
        // dialogs before the offer comes again.
        streak.reset(); // navigated
        QVERIFY(!streak.blocked());
        QVERIFY(!streak.offersBlocking());
    }

    void procStatus_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<qint64>("bytes"); // -1: nothing
        // VmPeak is far larger than the other values and stands before them, so a parser that
        // takes the first size it meets gives a plainly wrong result.
        const QByteArray head = "Name:\tQtWebEngineProc\nVmPeak:\t 9999999 kB\n";
        QTest::newRow("resident") << head + "VmRSS:\t  204800 kB\nVmSwap:\t       0 kB\n"
                                  << qint64(204800) * 1024;
        // Resident and swapped memory are added: 1000 + 24 = 1024 kB, which is 1 MiB. RssAnon is
        // already a part of VmRSS and must not be added again.
        QTest::newRow("swapped out counts")
            << head + "VmRSS:\t  1000 kB\nRssAnon:\t 9 kB\nVmSwap:\t  24 kB\n"
            << qint64(1024) * 1024;
        // A missing swap line counts as zero, and the last line is read even without a line break
        // at its end.
        QTest::newRow("no swap line") << head + "VmRSS:\t12 kB" << qint64(12) * 1024;
        // Kernel threads have no memory lines. The result is then nothing, which a caller can tell
        // from a measured zero.
        QTest::newRow("kernel thread")
            << QByteArray("Name:\tkthreadd\nThreads:\t1\n") << qint64(-1);
        QTest::newRow("garbage value") << head + "VmRSS:\tlots kB\n" << qint64(-1);
        // Twenty digits don't fit in a qint64; the value is refused, not wrapped around or
        // clipped.
        QTest::newRow("overflowing value") << head + "VmRSS:\t99999999999999999999 kB\n"
                                           << qint64(-1);
        // The key has to match as a whole, up to its colon.
        QTest::newRow("prefix of another key") << QByteArray("VmRSSx:\t5 kB\n") << qint64(-1);
    }
    void procStatus() {
        QFETCH(QByteArray, status);
        QFETCH(qint64, bytes);
        QCOMPARE(MemoryFromProcStatus(status).value_or(-1), bytes);
    }

    void procStat_data() {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<QString>("state"); // empty: nothing
        QTest::addColumn<int>("cpuMs");     // user and system time at 100 ticks/s; -1: nothing
        // User and system time are the 14th and 15th fields of the line, counted from the process
        // id. Here they are 250 and 50 ticks; 300 ticks at 100 a second make 3000 ms.
        QTest::newRow("running renderer")
            << QByteArray("4242 (QtWebEngineProc) R 1 2 3 0 -1 4194560 100 0 0 0 250 50\n") << "R"
            << 3000;
        // State and CPU time are read independently: a line that ends before the times still gives
        // its state.
        QTest::newRow("sleeping") << QByteArray("7 (bash) S 1 2 3\n") << "S" << -1;
        // The process name may itself hold spaces and parentheses, so the fields are counted from
        // the last closing one. Starting at the first would give the state R. The times are 7 + 3
        // = 10 ticks, or 100 ms.
        QTest::newRow("name with spaces and parentheses")
            << QByteArray("77 (a) R) (c) S 1 2 3 0 -1 0 0 0 0 0 7 3 0") << "S" << 100;
        QTest::newRow("cut short") << QByteArray("77 (x)") << "" << -1;
        QTest::newRow("no name") << QByteArray("77 x R 1 2 3") << "" << -1;
        QTest::newRow("not a state") << QByteArray("77 (x) 12 1 2 3") << "" << -1;
        QTest::newRow("times not numbers")
            << QByteArray("77 (x) R 1 2 3 0 -1 0 0 0 0 0 a b") << "R" << -1;
        QTest::newRow("negative time")
            << QByteArray("77 (x) R 1 2 3 0 -1 0 0 0 0 0 -5 1") << "R" << -1;
        QTest::newRow("empty") << QByteArray() << "" << -1;
    }
    void procStat() {
        QFETCH(QByteArray, stat);
        QFETCH(QString, state);
        QFETCH(int, cpuMs);
        const std::optional<char> found = StateFromProcStat(stat);
        QCOMPARE(found ? QString(QLatin1Char(*found)) : QString(), state);
        const auto cpu = CpuFromProcStat(stat, 100);
        QCOMPARE(cpu ? int(cpu->count()) : -1, cpuMs);
    }

    // Budgets of 100 MiB in memory and on disk, growth under 4 MiB/s
    // nobody's, a tenth of a core counts as running, charges halve in a
    // minute. When A and B are first stopped (1-based step; 0: never).
    void storeLedger_data() {
        QTest::addColumn<StoreSteps>("steps");
        QTest::addColumn<int>("stopA");
        QTest::addColumn<int>("stopB");
        // 30 MiB in 500 ms is 60 MiB/s, well over the ignored rate. A ran for 300 of 500 ms and
        // counts as running; B's 10 ms are 2 %, below the tenth, so A is charged alone.
        const StoreStep flood{500, 30, 0, 300, 10};
        // Three steps charge A with no more than 90 MiB; the fourth takes it past the budget of
        // 100.
        QTest::newRow("a flood, the other page idle") << times(10, flood) << 4 << 0;
        // Growth is split by CPU time. A used 300 of the 400 ms and gets three quarters, 22.5 MiB
        // a step: 90 after four steps, 112.5 after five. B is then at about 37.5 and goes on.
        QTest::newRow("two running pages share the growth")
            << times(5, {500, 30, 0, 300, 100}) << 5 << 0;
        // 1 MiB per half second is 2 MiB/s, under the floor. Even 400 MiB in all, four times the
        // budget, stops no page when it comes this slowly.
        QTest::newRow("slow growth is nobody's") << times(400, {500, 1, 0, 300, 300}) << 0 << 0;
        // 20 of 500 ms is 4 %, so neither page counts as running and there is nobody to charge.
        QTest::newRow("growth while no page runs") << times(10, {500, 30, 0, 20, 20}) << 0 << 0;
        // The charge goes 90, then 30 after the release, then 60, 90 and 120, so the stop comes at
        // step 7. Without the release taken off it would come at step 5.
        QTest::newRow("memory given back is taken off the charge")
            << times(3, flood) + StoreSteps{{500, -60, 0, 300, 10}} + times(2, flood) +
                   StoreSteps{flood}
            << 7 << 0;
        // Two minutes are two half-lives: 90 MiB fade to 22.5, and two more floods bring that to
        // 82.5. Unfaded, the charge would reach 150.
        QTest::newRow("old charges fade")
            << times(3, flood) + StoreSteps{{120000, 0, 0, 0, 0}} + times(2, flood) << 0 << 0;
        // Only steps 2 and 4 carry a disk figure, and each shows the growth of two steps, 80 MiB.
        // B is charged 80, then 160, and stops at step 4; memory doesn't grow at all here.
        QTest::newRow("disk, measured every other look")
            << times(4, {500, 0, 40, 10, 300}) << 0 << 4;
        // A ends with 90 MiB charged. The floods after it use the same id again, yet they add at
        // most 90 to a fresh start; with the old charge kept, the first of them would stop it.
        QTest::newRow("an ended renderer's charge goes with it")
            << times(3, flood) + StoreSteps{{500, 0, 0, -1, 10}} + times(3, flood) << 0 << 0;
    }
    void storeLedger() {
        QFETCH(StoreSteps, steps);
        QFETCH(int, stopA);
        QFETCH(int, stopB);
        constexpr qint64 kA = 11;
        constexpr qint64 kB = 22;
        PageStoreBudget budget;
        budget.memory = qint64(100) << 20;
        budget.disk = qint64(100) << 20;
        budget.halfLife = std::chrono::minutes(1);
        budget.floorBytesPerSecond = qint64(4) << 20;
        budget.busyShare = 0.1;
        StoreLedger ledger(budget);
        StoreSample sample;
        sample.at = std::chrono::hours(1);
        sample.memory = qint64(300) << 20;
        qint64 disk = qint64(50) << 20;
        sample.disk = disk;
        sample.cpu = {{kA, std::chrono::seconds(5)}, {kB, std::chrono::seconds(5)}};
        // The first look is only the base for later changes. Its 300 MiB are three times the
        // budget, but nothing has grown yet, so no page may be named.
        QVERIFY(ledger.record(sample).isEmpty());
        int stoppedA = 0;
        int stoppedB = 0;
        for (int i = 0; i < steps.size(); ++i) {
            const StoreStep& step = steps[i];
            sample.at += std::chrono::milliseconds(step.ms);
            sample.memory += qint64(step.memoryMiB) << 20;
            // The true disk use is kept apart from the sample, so growth in steps without a
            // measurement isn't lost but shows up in the next one.
            disk += qint64(step.diskMiB) << 20;
            // Measured every other look, as the program walks the disk less often.
            sample.disk = i % 2 == 1 ? std::optional<qint64>(disk) : std::nullopt;
            for (const auto& [pid, used] : {std::pair{kA, step.cpuA}, std::pair{kB, step.cpuB}}) {
                // A stopped renderer must stay out of the sample: the += below would put its id
                // back into the map, and the ledger would see it as running again.
                if ((pid == kA ? stoppedA : stoppedB) != 0) {
                    continue; // stopped for good
                }
                if (used < 0) {
                    sample.cpu.erase(pid);
                } else {
                    sample.cpu[pid] += std::chrono::milliseconds(used);
                }
            }
            for (const qint64 pid : ledger.record(sample)) {
                (pid == kA ? stoppedA : stoppedB) = i + 1;
                // Both are needed: the ledger drops what it holds about the page, and the sample
                // no longer reports it at the next look.
                ledger.forget(pid);
                sample.cpu.erase(pid);
            }
            if (stoppedA != 0 && stoppedB != 0) {
                break;
            }
        }
        QCOMPARE(stoppedA, stopA);
        QCOMPARE(stoppedB, stopB);
    }

    // Allocated blocks are counted, links are not followed, and a huge
    // folder is looked at only so far.
    void folderDiskBytes() {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        const QString root = dir.path();
        QVERIFY(QDir(root).mkpath(QStringLiteral("a/b")));
        QFile written(root + QStringLiteral("/a/b/written"));
        QVERIFY(written.open(QIODevice::WriteOnly));
        // These 4 MiB are the only large content that really takes up space under the root.
        QVERIFY(written.write(QByteArray(4 << 20, 'x')) == (4 << 20));
        written.close();
        QFile sparse(root + QStringLiteral("/sparse"));
        // Resizing sets the length to 1 GiB without writing data, so almost no blocks are
        // allocated. Adding up file lengths would count the full size.
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(1) << 30));
        sparse.close();
        QFile big(elsewhere.path() + QStringLiteral("/big"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write(QByteArray(8 << 20, 'y')) == (8 << 20));
        big.close();
        // One link leads to the 8 MiB file, the next to the folder that holds it. Following either
        // would bring the sum to at least 12 MiB.
        QVERIFY(QFile::link(big.fileName(), root + QStringLiteral("/link")));
        QVERIFY(QFile::link(elsewhere.path(), root + QStringLiteral("/a/folderLink")));
        const qint64 used = FolderDiskBytes(root);
        // The room between 4 and 5 MiB is for the folders and links themselves, which may take up
        // blocks too.
        QVERIFY2(used >= (qint64(4) << 20) && used < (qint64(5) << 20),
                 qPrintable(QString::number(used)));
        // A folder that doesn't exist uses nothing; it is no error.
        QCOMPARE(FolderDiskBytes(root + QStringLiteral("/missing")), qint64(0));

        QTemporaryDir many;
        for (int i = 0; i < 50; ++i) {
            QFile f(many.path() + QStringLiteral("/%1").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(64 << 10, 'z')) > 0);
        }
        // With a limit of 10 entries the sum stays at or below 10 times 68 KiB: 64 of content and
        // 4 to spare for each. The call without a limit must reach all 50 files, 3200 KiB.
        QVERIFY(FolderDiskBytes(many.path(), 10) <= qint64(10) * (68 << 10));
        QVERIFY(FolderDiskBytes(many.path()) >= qint64(50) * (64 << 10));
    }

    // Whatever is at the blob folder's place, a private empty file ends up
    // there, and nothing outside the profile is touched.
    void keepBlobsOffDisk_data() {
        QTest::addColumn<QString>("there"); // what is at the place before
        QTest::newRow("nothing") << "";
        QTest::newRow("a folder of an earlier run") << "folder";
        QTest::newRow("a link to a folder elsewhere") << "link";
        QTest::newRow("the file already") << "file";
    }
    void keepBlobsOffDisk() {
        QFETCH(QString, there);
        QTemporaryDir profile;
        QTemporaryDir elsewhere;
        // In the first row even the storage folder above this place is missing, so
        // KeepBlobsOffDisk has to create it as well.
        const QString place = profile.path() + QStringLiteral("/storage/blob_storage");
        const QString precious = elsewhere.path() + QStringLiteral("/precious");
        // This file lies outside the profile. In the link row a removal that goes through the link
        // would delete it.
        QFile keep(precious);
        QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write("x") == 1);
        keep.close();
        if (there == QLatin1String("folder")) {
            // A file two levels down means that removing an empty folder is not enough; the whole
            // tree has to go.
            QVERIFY(QDir().mkpath(place + QStringLiteral("/0e4d/x")));
            QFile old(place + QStringLiteral("/0e4d/x/1"));
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("blob") == 4);
        } else if (there == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(profile.path() + QStringLiteral("/storage")));
            QVERIFY(QFile::link(elsewhere.path(), place));
        } else if (there == QLatin1String("file")) {
            QVERIFY(QDir().mkpath(profile.path() + QStringLiteral("/storage")));
            QFile file(place);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(KeepBlobsOffDisk(place));
        const QFileInfo info(place);
        // isFile follows a link to its target, so the second check is needed to tell a real file
        // from a link to one.
        QVERIFY(info.isFile() && !info.isSymLink());
        QCOMPARE(info.size(), qint64(0));
        // Group and others may not read it, also in the row where the file was already there with
        // the default permissions.
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(QFileInfo::exists(precious));
        // The call must accept its own result, since the same profile is used again at the next
        // start.
        QVERIFY(KeepBlobsOffDisk(place)); // again: kept
    }

    // When a page that stopped answering is offered for ending, or stopped.
    void hangVerdict_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("audible");
        QTest::addColumn<bool>("dialogWaiting");
        QTest::addColumn<int>("unansweredMs");
        QTest::addColumn<double>("running");
        QTest::addColumn<HangVerdict>("verdict");
        constexpr auto answering = HangVerdict::Answering;
        constexpr auto hung = HangVerdict::Hung;
        constexpr auto stop = HangVerdict::Stop;
        QTest::newRow("answers in time") << true << false << false << 500 << 1.0 << answering;
        QTest::newRow("shown, busy, silent") << true << false << false << 2000 << 0.9 << hung;
        QTest::newRow("running half the time") << true << false << false << 2000 << 0.5 << hung;
        QTest::newRow("mostly asleep") << true << false << false << 60000 << 0.4 << answering;
        QTest::newRow("silent but idle: the answer is held up")
            << true << false << false << 60000 << 0.01 << answering;
        QTest::newRow("a dialog holds every answer")
            << true << false << true << 60000 << 1.0 << answering;
        QTest::newRow("hidden, not long") << false << false << false << 3000 << 1.0 << hung;
        QTest::newRow("hidden and silent, long") << false << false << false << 5000 << 1.0 << stop;
        QTest::newRow("hidden but playing: the user decides")
            << false << true << false << 60000 << 1.0 << hung;
        QTest::newRow("shown, long: never stopped unasked")
            << true << false << false << 60000 << 1.0 << hung;
    }
    void hangVerdict() {
        QFETCH(bool, visible);
        QFETCH(bool, audible);
        QFETCH(bool, dialogWaiting);
        QFETCH(int, unansweredMs);
        QFETCH(double, running);
        QFETCH(HangVerdict, verdict);
        const HangDelays delays{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)};
        const HangFacts facts{visible, audible, dialogWaiting,
                              std::chrono::milliseconds(unansweredMs), running};
        QCOMPARE(HangVerdictFor(facts, delays), verdict);
    }

    void ownProcessIsMeasured() {
        const std::optional<qint64> own = ProcessMemoryBytes(::getpid());
        QVERIFY(own.has_value());
        QVERIFY(*own > 1024 * 1024);
        // If the state can't be read, value_or gives 0, which fails the comparison as well.
        QCOMPARE(ProcessState(::getpid()).value_or(0), 'R'); // this thread, asking
        // Process id 0 names no process, so it gives nothing rather than the caller's own memory.
        QVERIFY(!ProcessMemoryBytes(0).has_value());
        QVERIFY(!IsOwnWebEngineProcess(::getpid())); // not a helper
        QVERIFY(!IsOwnWebEngineProcess(1));          // not ours
    }

    void webEngineCommandLine_data() {
        QTest::addColumn<QByteArray>("cmdline");
        QTest::addColumn<bool>("helper");
        using namespace Qt::Literals::StringLiterals;
        // Arguments are separated by NUL bytes. The _ba suffix keeps the literal's full length; a
        // QByteArray made from a plain C string would end after the program's path.
        QTest::newRow("renderer") << "/usr/lib/qt6/libexec/QtWebEngineProcess\0--type=renderer\0"
                                     "--lang=zh\0"_ba
                                  << true;
        // Here path and options form one string with spaces between them, so the program's name
        // has to be found without a NUL after it.
        QTest::newRow("rewritten")
            << "/usr/lib/qt6/libexec/QtWebEngineProcess --type=renderer --lang=zh\0"_ba << true;
        QTest::newRow("other program") << "/usr/bin/bash\0--type=renderer\0"_ba << false;
        // Only the program itself counts, not a path that appears among its arguments.
        QTest::newRow("helper named in an argument")
            << "/usr/bin/sh\0-c\0/usr/lib/qt6/libexec/QtWebEngineProcess"_ba << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void webEngineCommandLine() {
        QFETCH(QByteArray, cmdline);
        QFETCH(bool, helper);
        QCOMPARE(IsWebEngineCommandLine(cmdline), helper);
    }

    void children() {
        QCOMPARE(ProcessIdsFromChildren("12 345 6 \n"), (QList<qint64>{12, 345, 6}));
        QCOMPARE(ProcessIdsFromChildren(""), QList<qint64>{});
        QCOMPARE(ProcessIdsFromChildren("x -3 0 7"), QList<qint64>{7});
    }
    // Freeze after 1 s of quiet, discard after 10 s: what each page gets,
    // and when it should be looked at again.
    void pageRest_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("audible");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("everShown");
        QTest::addColumn<PageRest>("recommended");
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<PageRest>("rest");
        QTest::addColumn<int>("nextMs");
        constexpr auto active = PageRest::Active;
        constexpr auto frozen = PageRest::Frozen;
        constexpr auto discarded = PageRest::Discarded;
        QTest::newRow("shown") << true << false << false << true << discarded << 60000 << active
                               << 0;
        QTest::newRow("playing") << false << true << false << true << discarded << 60000 << active
                                 << 0;
        QTest::newRow("loading") << false << false << true << true << discarded << 60000 << active
                                 << 0;
        QTest::newRow("engine keeps it")
            << false << false << false << true << active << 60000 << active << 0;
        QTest::newRow("just hidden")
            << false << false << false << true << discarded << 400 << active << 600;
        QTest::newRow("quiet a while")
            << false << false << false << true << discarded << 1000 << frozen << 9000;
        QTest::newRow("quiet long")
            << false << false << false << true << discarded << 10000 << discarded << 0;
        QTest::newRow("never shown: dropped once asleep")
            << false << false << false << false << discarded << 1000 << discarded << 0;
        QTest::newRow("never shown, just hidden")
            << false << false << false << false << discarded << 400 << active << 600;
        QTest::newRow("typed into: frozen at most")
            << false << false << false << true << frozen << 60000 << frozen << 0;
    }
    void pageRest() {
        QFETCH(bool, visible);
        QFETCH(bool, audible);
        QFETCH(bool, loading);
        QFETCH(bool, everShown);
        QFETCH(PageRest, recommended);
        QFETCH(int, quietMs);
        QFETCH(PageRest, rest);
        QFETCH(int, nextMs);
        const PageRestDelays delays{std::chrono::milliseconds(1000),
                                    std::chrono::milliseconds(10000)};
        const PageFacts facts{visible,     audible,   loading,
                              recommended, everShown, std::chrono::milliseconds(quietMs)};
        QCOMPARE(RestFor(facts, delays), rest);
        QCOMPARE(NextReview(facts, delays).count(), qint64(nextMs));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed; a test added here can't create
// widgets.
QTEST_GUILESS_MAIN(BrowserTextsTest)
#include "tst_browser_texts.moc"
