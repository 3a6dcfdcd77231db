/*
 * Checks the update logic without a window: splitting a record into pieces, choosing the message
 * and the address from it, fitting text to a box, and reading over HTTP. The text tests hand their
 * rows straight to the functions, while the HTTP tests set a route on a shared local server and
 * read from it. Routes and requests stay there from test to test, so tests that count requests
 * clear them first. Transfer limits and the stop on transfers apply beyond a single test, so they
 * are put back after use.
 */
#include "shared/TextBytes.h"
#include "support/TestHttpServer.h"
#include "update/HttpRead.h"
#include "update/UpdateRecord.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <future>

using melvaro::test::HttpResponse;
using melvaro::test::TestHttpServer;
using melvaro::update::MessageButtons;
using melvaro::update::UpdateDecision;

// The response columns are kept in QVariant, which needs HttpResponse as a meta type. The macro
// has to stand at global scope.
Q_DECLARE_METATYPE(HttpResponse)

namespace {

// The version passed to DecideUpdate() as the running one; the rows count as up to date or as an
// offer relative to it.
const QByteArray kCurrent = "3.2.5.0";
const QByteArray kSep = "\\\\\\"; // the pieces' separator: three backslash bytes

// The expected offer text, compared in full, so a changed break or colon in the message fails the
// rows that use it.
QString Offer(const QString& current, const QString& latest, const QString& notes) {
    return QStringLiteral("当前Melvaro音乐的版本为：") + current +
           QStringLiteral("\r\n当前服务器最新的版本为：") + latest +
           QStringLiteral("\r\n本次更新内容:") + notes;
}

// Turns the result into a QByteArray for comparison. A failed read and an empty body both come out
// empty, so tests that must tell them apart call HttpRead() instead.
QByteArray Fetch(const QString& address) {
    return melvaro::ToByteArray(melvaro::update::HttpReadFile(address));
}

} // namespace

// Qt Test runs the slots in the order they are declared here, not the order of their definitions
// below. Each X_data() supplies the rows for X().
class UpdateCoreTest : public QObject {
    Q_OBJECT

private slots:
    void splitText_data();
    void splitText();
    void decide_data();
    void decide();
    void downloadAddress_data();
    void downloadAddress();
    void splitRecord_data();
    void splitRecord();
    void fitForBox_data();
    void fitForBox();
    void hugeRecordIsBounded();

    void request_data();
    void request();
    void credentials();
    void refusedConnection();
    void responses_data();
    void responses();
    void redirectToFileRefused();
    void redirectLimit_data();
    void redirectLimit();
    void status_data();
    void status();
    void transferLimits_data();
    void transferLimits();
    // Stops transfers for good, so it runs last.
    void abortAllTransfers();
    void cleanupTestCase();

private:
    // Exists before the first slot runs, so the data functions can already build addresses with
    // its port.
    TestHttpServer server_;
};

// The rows fix the rules of the byte scan: it goes left to right, takes the first match, and steps
// over a lead byte together with its trail byte, so half a character is never taken for a
// separator.
void UpdateCoreTest::splitText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArrayList>("pieces");

    const QByteArray s3 = "///";
    // Empty text gives no pieces at all, while a lone separator, further down, gives one empty
    // piece.
    QTest::newRow("empty text") << QByteArray() << s3 << QByteArrayList{};
    // An empty separator could match at each position without moving on; the text comes back whole
    // instead.
    QTest::newRow("empty separator")
        << QByteArray("a///b") << QByteArray() << QByteArrayList{"a///b"};
    QTest::newRow("no separator") << QByteArray("abc") << s3 << QByteArrayList{"abc"};
    QTest::newRow("three fields") << QByteArray("a///b///c") << s3 << QByteArrayList{"a", "b", "c"};
    // Only a trailing separator is swallowed. One at the start or two in a row do leave empty
    // pieces, which keeps the positions of later fields fixed.
    QTest::newRow("separator at end adds nothing")
        << QByteArray("a///b///") << s3 << QByteArrayList{"a", "b"};
    QTest::newRow("separator at start") << QByteArray("///a") << s3 << QByteArrayList{"", "a"};
    QTest::newRow("separators side by side")
        << QByteArray("a//////b") << s3 << QByteArrayList{"a", "", "b"};
    QTest::newRow("only a separator") << QByteArray("///") << s3 << QByteArrayList{""};
    QTest::newRow("shorter than separator") << QByteArray("a//") << s3 << QByteArrayList{"a//"};
    // The match takes the first three slashes, so the fourth belongs to the next piece.
    QTest::newRow("four slashes") << QByteArray("a////b") << s3 << QByteArrayList{"a", "/b"};
    // 81 opens a two-byte character, but nothing follows it. The scan must keep the byte and not
    // read past the end.
    QTest::newRow("lead byte at end is kept")
        << QByteArray("a/\x81") << QByteArray("/") << QByteArrayList{"a", "\x81"};
    QTest::newRow("lead byte at end stops the scan")
        << QByteArray("/\x81") << QByteArray("/") << QByteArrayList{"", "\x81"};
    // 乗 is 81 5C in GB18030: its trail byte is a backslash that must not
    // start a separator.
    QTest::newRow("trail backslash skipped")
        << QByteArray("A\x81\x5C\\\\B") << kSep << QByteArrayList{"A\x81\x5C\\\\B"};
    // Now four 5C bytes follow 81: the first completes the character and the other three are the
    // separator.
    QTest::newRow("separator after trail backslash")
        << QByteArray("A\x81\x5C\\\\\\B") << kSep << QByteArrayList{"A\x81\x5C", "B"};
    QTest::newRow("double-byte separator")
        << QByteArray("x\xA1\xA1y\xA1\xA1") << QByteArray("\xA1\xA1") << QByteArrayList{"x", "y"};
    // The bytes pair up as B0 A1 and A1 7A. The A1 A1 in the middle spans two characters and must
    // not count as a match.
    QTest::newRow("no match across characters")
        << QByteArray("\xB0\xA1\xA1z") << QByteArray("\xA1\xA1") << QByteArrayList{"\xB0\xA1\xA1z"};
}

// These rows cover the choice of encoding that comes before the split: valid UTF-8 is not scanned
// by the double-byte rule, and other text is.
void UpdateCoreTest::splitRecord_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("pieces");

    // 最新版 is three three-byte characters in UTF-8: the double-byte rule
    // would step over the first slash after them.
    QTest::newRow("UTF-8, odd run of three-byte characters")
        << QByteArray("最新版///3.2.6.0///x") << QByteArrayList{"最新版", "3.2.6.0", "x"};
    // Here the label is six bytes, or three full pairs, so the double-byte scan reaches the first
    // slash at the start of a character. The nine bytes of the same label in UTF-8 would leave one
    // over, and that one would take the slash as its trail byte.
    QTest::newRow("the same in code page 936")
        << QByteArray("\xd7\xee\xd0\xc2\xb0\xe6///3.2.6.0///x")
        << QByteArrayList{"\xd7\xee\xd0\xc2\xb0\xe6", "3.2.6.0", "x"};
    QTest::newRow("ASCII") << QByteArray("a///b") << QByteArrayList{"a", "b"};
    // Not valid UTF-8: the code page rule keeps 乗's trail backslash whole.
    QTest::newRow("code page trail backslash")
        << QByteArray("\x81\x5C///b") << QByteArrayList{"\x81\x5C", "b"};
}

void UpdateCoreTest::splitRecord() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, pieces);
    QCOMPARE(melvaro::update::SplitRecord(text, "///"), pieces);
}

// fitForBox() allows 4 lines, 3 characters a line and 10 in all, so each row can be counted by
// hand.
void UpdateCoreTest::fitForBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fitted");

    QTest::newRow("within bounds")
        << QStringLiteral("修复\r\n第二行") << QStringLiteral("修复\r\n第二行");
    // Seven letters break into 3 + 3 + 1. With the two breaks that makes 9 characters, still
    // within 10, so nothing is cut.
    QTest::newRow("long line broken")
        << QString(7, QLatin1Char('a')) << QStringLiteral("aaa\naaa\na");
    // Only 7 characters are used when the line limit is reached, so the cut comes from the number
    // of lines. The … shows that text is missing.
    QTest::newRow("too many lines")
        << QStringLiteral("1\n2\n3\n4\n5\n6") << QStringLiteral("1\n2\n3\n4…");
    // The inserted breaks count too: 3 + 1 + 3 + 1 leaves room for two letters, and the … is added
    // after the tenth character.
    QTest::newRow("broken lines count")
        << QString(20, QLatin1Char('b')) << QStringLiteral("bbb\nbbb\nbb…");
    // The text has 9 letters and 2 breaks, so it is one character over the limit and loses its
    // last letter to the ….
    QTest::newRow("too many characters")
        << QStringLiteral("abc\nabc\nabc") << QStringLiteral("abc\nabc\nab…");
    // U+20000 takes two UTF-16 units. After "ab" only one would fit on the line, so the break goes
    // before the pair and not through it.
    QTest::newRow("surrogate pair kept whole")
        << QStringLiteral("ab\U00020000c") << QStringLiteral("ab\n\U00020000c");
}

void UpdateCoreTest::fitForBox() {
    QFETCH(QString, text);
    // At most 4 lines of 3 characters and 10 characters in all, line breaks
    // included.
    QTEST(melvaro::update::FitForBox(text, 4, 10, 3), "fitted");
}

void UpdateCoreTest::splitText() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, separator);
    QFETCH(QByteArrayList, pieces);
    QCOMPARE(melvaro::update::SplitText(text, separator), pieces);
}

// An empty downloadUrl means that no usable address is expected. The texts are written out in
// full, so the rows also pin down the decoding.
void UpdateCoreTest::decide_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("downloadUrl");

    const QString hint = QStringLiteral("提示");
    const QString offerTitle = QStringLiteral("Melvaro音乐更新提示");
    const QString noInfo = QStringLiteral("无法获取更新信息，请检查网络后重试。");
    const QString latest = QStringLiteral("当前为Melvaro音乐的最新版本，无需更新！");
    // These two values are compared with the message's buttons as plain numbers; decide() also
    // takes 4 as the sign of an offer.
    const int ok = 0;
    const int yesNo = 4;

    QTest::newRow("empty body") << QByteArray() << noInfo << hint << ok << QString();
    QTest::newRow("no separator") << QByteArray("3.2.5.0") << noInfo << hint << ok << QString();
    // The length is given because a plain literal would end at the nul: 6 + 1 + 3 + 7 = 17 bytes.
    // The record counts only up to the nul, so no separator is left and there is no version.
    QTest::newRow("nul before separators")
        << QByteArray("latest\0///3.2.6.0", 17) << noInfo << hint << ok << QString();
    QTest::newRow("up to date") << QByteArray("latest///3.2.5.0") << latest << hint << ok
                                << QString();
    QTest::newRow("up to date, trailing separator")
        << QByteArray("latest///3.2.5.0///") << latest << hint << ok << QString();
    // The first field may be empty; only the second one, the version, is compared.
    QTest::newRow("up to date, empty first field")
        << QByteArray("///3.2.5.0") << latest << hint << ok << QString();
    QTest::newRow("nul after version")
        << QByteArray("latest///3.2.5.0\0///x", 21) << latest << hint << ok << QString();
    // Versions are compared as they stand, with nothing trimmed, so even one extra space makes an
    // offer.
    QTest::newRow("trailing space is another version")
        << QByteArray("latest///3.2.5.0 ") << Offer("3.2.5.0", "3.2.5.0 ", {}) << offerTitle
        << yesNo << QString();
    QTest::newRow("line break is another version")
        << QByteArray("latest///3.2.5.0\r\n") << Offer("3.2.5.0", "3.2.5.0\r\n", {}) << offerTitle
        << yesNo << QString();
    // There is no ordering of versions: a version that differs is offered, even the lower 3.2.4.0.
    QTest::newRow("older version is offered")
        << QByteArray("latest///3.2.4.0///" + kSep + "http://dl.example/m.exe" + kSep + "fixes")
        << Offer("3.2.5.0", "3.2.4.0", "fixes") << offerTitle << yesNo
        << QStringLiteral("http://dl.example/m.exe");
    // The third field splits into an empty piece, the address and an empty piece for the notes, so
    // the text ends right after the last colon.
    QTest::newRow("empty notes") << QByteArray("latest///3.2.6.0///" + kSep +
                                               "https://dl.example/m.exe" + kSep + kSep)
                                 << Offer("3.2.5.0", "3.2.6.0", {}) << offerTitle << yesNo
                                 << QStringLiteral("https://dl.example/m.exe");
    QTest::newRow("GB18030 notes")
        << QByteArray("latest///3.2.6.0///" + kSep + "http://dl.example/" + kSep +
                      "\xD0\xDE\xB8\xB4\xC1\xCB\xC8\xF4\xB8\xC9\xCE\xCA\xCC\xE2")
        << Offer("3.2.5.0", "3.2.6.0", QStringLiteral("修复了若干问题")) << offerTitle << yesNo
        << QStringLiteral("http://dl.example/");
    // These bytes are valid UTF-8 and are read as such; the GB18030 row above shows the other
    // choice.
    QTest::newRow("UTF-8 notes") << QByteArray("latest///3.2.6.0///" + kSep + "http://dl.example/" +
                                               kSep + "新增歌词")
                                 << Offer("3.2.5.0", "3.2.6.0", QStringLiteral("新增歌词"))
                                 << offerTitle << yesNo << QStringLiteral("http://dl.example/");
    // "修复乗" ends in 81 5C; the separator after it must still be found.
    QTest::newRow("notes end in a trail backslash")
        << QByteArray("latest///3.2.6.0///" + kSep + "http://dl.example/" + kSep +
                      "\xD0\xDE\xB8\xB4\x81\x5C" + kSep)
        << Offer("3.2.5.0", "3.2.6.0", QStringLiteral("修复乗")) << offerTitle << yesNo
        << QStringLiteral("http://dl.example/");
    QTest::newRow("empty version")
        << QByteArray("//////" + kSep + "http://dl.example/" + kSep + "x") << noInfo << hint << ok
        << QString();
    // The trailing separator adds no piece, so two empty fields remain and the version is empty.
    QTest::newRow("only slashes") << QByteArray("//////") << noInfo << hint << ok << QString();
    // The label has nine bytes, an odd number, so splitting by the double-byte rule would lose the
    // version field here.
    QTest::newRow("UTF-8 label of three characters")
        << QByteArray("最新版///3.2.6.0///" + kSep + "http://dl.example/" + kSep + "新增歌词")
        << Offer("3.2.5.0", "3.2.6.0", QStringLiteral("新增歌词")) << offerTitle << yesNo
        << QStringLiteral("http://dl.example/");
    QTest::newRow("the same in code page 936")
        << QByteArray("\xd7\xee\xd0\xc2\xb0\xe6///3.2.6.0///" + kSep + "http://dl.example/" + kSep +
                      "\xd0\xc2\xd4\xf6\xb8\xe8\xb4\xca")
        << Offer("3.2.5.0", "3.2.6.0", QStringLiteral("新增歌词")) << offerTitle << yesNo
        << QStringLiteral("http://dl.example/");
    // A missing address does not stop the offer; it only leaves downloadUrl unset.
    QTest::newRow("no address") << QByteArray("latest///3.2.6.0") << Offer("3.2.5.0", "3.2.6.0", {})
                                << offerTitle << yesNo << QString();
    // U+202E would show "gnp.exe" as "exe.png"; U+2066 and U+200F likewise reorder.
    QTest::newRow("direction controls in version and notes")
        << QByteArray("latest///3.2.6.0\u2066///" + kSep + "http://dl.example/" + kSep +
                      "\u202Egnp.exe\u200F\xEF\xBB\xBF")
        << Offer("3.2.5.0", "3.2.6.0", QStringLiteral("gnp.exe")) << offerTitle << yesNo
        << QStringLiteral("http://dl.example/");
}

void UpdateCoreTest::decide() {
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, buttons);
    QFETCH(QString, downloadUrl);

    const UpdateDecision decision = melvaro::update::DecideUpdate(kCurrent, body);
    QCOMPARE(decision.message.text, text);
    QCOMPARE(decision.message.title, title);
    QCOMPARE(static_cast<int>(decision.message.buttons), buttons);
    // Ties the kind to the buttons in each row: an offer must ask 是 or 否, and anything else must
    // not.
    QCOMPARE(decision.kind == UpdateDecision::Kind::Offer, buttons == 4);
    // Checked before the address is read, so a row that expects an address cannot pass by skipping
    // the comparison below.
    QCOMPARE(decision.downloadUrl.has_value(), !downloadUrl.isEmpty());
    if (decision.downloadUrl) {
        QCOMPARE(decision.downloadUrl->toString(), downloadUrl);
    }
}

// Valid rows need http or https, a host, no user information, UTF-8 bytes and a length within the
// limit.
void UpdateCoreTest::downloadAddress_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("valid");

    QTest::newRow("http") << QByteArray("http://dl.example/setup.exe") << true;
    QTest::newRow("https with port and query")
        << QByteArray("https://dl.example:8443/get?f=setup.exe") << true;
    // Schemes are not case-sensitive, so HTTP has to be taken like http.
    QTest::newRow("upper-case scheme") << QByteArray("HTTP://dl.example/") << true;
    QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << false;
    QTest::newRow("relative") << QByteArray("download/setup.exe") << false;
    // Without a scheme, the name that looks like a host is only the start of a relative path.
    QTest::newRow("host without scheme") << QByteArray("dl.example/setup.exe") << false;
    QTest::newRow("no host") << QByteArray("http:///setup.exe") << false;
    QTest::newRow("ftp") << QByteArray("ftp://dl.example/setup.exe") << false;
    QTest::newRow("bad characters") << QByteArray("http://dl.example/a b") << false;
    QTest::newRow("empty") << QByteArray() << false;
    const QByteArray base = "http://dl.example/?q=";
    const qsizetype limit = melvaro::update::kMaxDownloadAddressBytes;
    // The filler is the limit less the 21 bytes of base, so this address has exactly the allowed
    // length and the next row is one byte over.
    QTest::newRow("longest taken") << base + QByteArray(limit - base.size(), 'a') << true;
    QTest::newRow("one byte too long") << base + QByteArray(limit - base.size() + 1, 'a') << false;
    QTest::newRow("300 KB") << base + QByteArray(300 * 1024, 'a') << false;
    // Chinese text in the code page's bytes does not form valid UTF-8. The row after it has the
    // same kind of path in UTF-8 and is taken.
    QTest::newRow("not UTF-8") << QByteArray("http://dl.example/\xd6\xd0\xce\xc4") << false;
    QTest::newRow("UTF-8 path") << QByteArray("http://dl.example/下载") << true;
    // A user name that reads like the host is there to mislead.
    QTest::newRow("user info") << QByteArray("http://www.maker@evil.host/setup.exe") << false;
    // Everything before the @ is user information, so the host here is evil.host and not
    // dl.example.
    QTest::newRow("user and password")
        << QByteArray("https://dl.example:pw@evil.host/setup.exe") << false;
    // The bare @ counts as user information even though the name before it is empty.
    QTest::newRow("empty user info") << QByteArray("http://@dl.example/setup.exe") << false;
    // The host ends at the first slash after it, so an @ further on is an ordinary character of
    // the path.
    QTest::newRow("at sign in the path") << QByteArray("http://dl.example/a@b/setup.exe") << true;
}

void UpdateCoreTest::downloadAddress() {
    QFETCH(QByteArray, address);
    QFETCH(bool, valid);
    const UpdateDecision decision =
        melvaro::update::DecideUpdate(kCurrent, "x///9.9.9.9///" + kSep + address + kSep + "notes");
    QCOMPARE(decision.kind, UpdateDecision::Kind::Offer);
    // The raw bytes are kept even if the address is refused; only downloadUrl tells whether it may
    // be opened.
    QCOMPARE(decision.address, address);
    QCOMPARE(decision.downloadUrl.has_value(), valid);
    if (valid) {
        QVERIFY(decision.downloadUrl->isValid());
        QVERIFY(!decision.downloadUrl->host().isEmpty());
    }
}

// The version is huge as well as the notes, since both come from the server and both end up in the
// text of the box.
void UpdateCoreTest::hugeRecordIsBounded() {
    // Near the download cap: a long line of notes and many short ones.
    QByteArray notes(400 * 1024, 'n');
    for (int i = 0; i < 100000; ++i) {
        notes += "\r\n第" + QByteArray::number(i) + "行";
    }
    const QByteArray record =
        "x///" + QByteArray(300 * 1024, '9') + "///" + kSep + "http://dl.example/" + kSep + notes;
    const UpdateDecision decision = melvaro::update::DecideUpdate(kCurrent, record);
    QCOMPARE(decision.kind, UpdateDecision::Kind::Offer);
    QVERIFY(decision.message.text.endsWith(QStringLiteral("…")));
    const QStringList lines = decision.message.text.split(QLatin1Char('\n'));
    // Three lines for the message's own captions, plus the lines that the version and the notes
    // may each fill.
    QCOMPARE_LE(lines.size(),
                3 + melvaro::update::kVersionMaxLines + melvaro::update::kNotesMaxLines);
    for (const QString& line : lines) {
        // The split is at \n only, so a \r left at the end of a line counts towards the 80.
        QCOMPARE_LE(line.size(), 80);
    }
}

// The path and query must go out just as they were written; only the fragment is cut off.
void UpdateCoreTest::request_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("plain") << QStringLiteral("/update.txt") << QByteArray("/update.txt");
    // %41 could be written as A, but it has to reach the server in its escaped form.
    QTest::newRow("query") << QStringLiteral("/u.txt?v=3.2.5.0&a=%41")
                           << QByteArray("/u.txt?v=3.2.5.0&a=%41");
    QTest::newRow("fragment cut") << QStringLiteral("/u.txt?v=1#part") << QByteArray("/u.txt?v=1");
    // Cutting the fragment leaves the bare root path, not an empty request line.
    QTest::newRow("fragment only") << QStringLiteral("/#x") << QByteArray("/");
    QTest::newRow("dot segments kept")
        << QStringLiteral("/a/../u.txt") << QByteArray("/a/../u.txt");
    QTest::newRow("escapes kept") << QStringLiteral("/a%2fb%20c") << QByteArray("/a%2fb%20c");
}

void UpdateCoreTest::request() {
    QFETCH(QString, target);
    QFETCH(QByteArray, sent);
    // The prefix route answers each path, so a target that was changed on the way still gets a
    // reply and shows up in the comparison of the request line.
    server_.routePrefix("/", HttpResponse::ok("latest///3.2.5.0"));
    server_.clearRequests();

    QCOMPARE(Fetch(server_.url(target)), QByteArray("latest///3.2.5.0"));
    QCOMPARE(server_.requestCount(), 1);
    const auto request = server_.requests().first();
    QCOMPARE(request.requestLine, "GET " + sent + " HTTP/1.0");
    QCOMPARE(request.header("User-Agent"),
             QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"));
    QCOMPARE(request.header("Accept"), QByteArray("*/*"));
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(request.header("Pragma"), QByteArray("no-cache"));
    // The port belongs in the Host header because the server does not listen on the default one.
    QCOMPARE(request.header("Host"), server_.hostPort().toLatin1());
    for (const char* absent : {"Referer", "Authorization", "Cookie", "If-Modified-Since"}) {
        QVERIFY2(!request.hasHeader(absent), absent);
    }
}

void UpdateCoreTest::credentials() {
    server_.route("/private.txt", HttpResponse::ok("secret record"));
    server_.clearRequests();
    // arg() fills the lowest-numbered marker, which is %1, and so leaves the %40 in the password
    // alone.
    const QString address =
        QStringLiteral("http://melvaro:p%40ss@%1/private.txt#x").arg(server_.hostPort());

    QCOMPARE(Fetch(address), QByteArray("secret record"));
    QCOMPARE(server_.requestCount(), 1);
    // The header carries the password with %40 already turned into @, encoded together with the
    // name in Base64.
    QCOMPARE(server_.requests().first().header("Authorization"),
             "Basic " + QByteArray("melvaro:p@ss").toBase64());
}

void UpdateCoreTest::refusedConnection() {
    // Listening and closing again yields a port that was free a moment ago, so a connection to it
    // is refused at once without a fixed number.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QVERIFY(melvaro::update::HttpReadFile(QStringLiteral("http://127.0.0.1:%1/u.txt").arg(port))
                .isEmpty());
    // Not a web address at all.
    QVERIFY(melvaro::update::HttpReadFile(QStringLiteral("file:///etc/hostname")).isEmpty());
}

// HttpReadFile() hands back whatever bytes arrived, whatever the status; weighing the status is
// left to those who use HttpRead().
void UpdateCoreTest::responses_data() {
    QTest::addColumn<HttpResponse>("response");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray limit(melvaro::update::kHttpReadLimit, 'x');
    QTest::newRow("error status body")
        << HttpResponse::withStatus(500, "server broke") << QByteArray("server broke");
    QTest::newRow("not found body") << HttpResponse::withStatus(404, "gone") << QByteArray("gone");
    // The bytes that came before the connection broke off are kept and returned.
    QTest::newRow("cut mid-way") << HttpResponse::truncated("latest///3.2", 4096)
                                 << QByteArray("latest///3.2");
    // The explicit length keeps the nul and the letter after it, so the row shows that a body is
    // not cut at a nul.
    QTest::newRow("binary with nuls")
        << HttpResponse::ok(QByteArray("a\0b", 3)) << QByteArray("a\0b", 3);
    QTest::newRow("exactly the cap") << HttpResponse::ok(limit) << limit;
    // The four extra bytes are dropped and the first part is still returned; going over the cap is
    // not an error.
    QTest::newRow("over the cap") << HttpResponse::ok(limit + "yyyy") << limit;
    // This reply never ends by itself, so the read has to stop once it holds the full cap.
    QTest::newRow("endless") << HttpResponse::endless() << limit;
    QTest::newRow("redirect followed")
        << HttpResponse::redirect(server_.url(QStringLiteral("/final")).toUtf8())
        << QByteArray("final record");
}

void UpdateCoreTest::responses() {
    QFETCH(HttpResponse, response);
    QFETCH(QByteArray, expected);
    // The same path gets a new response for each row, so the routes must be set before the fetch.
    server_.route("/record", response);
    server_.route("/final", HttpResponse::ok("final record"));
    QCOMPARE(Fetch(server_.url(QStringLiteral("/record"))), expected);
}

void UpdateCoreTest::redirectToFileRefused() {
    QTemporaryFile secret;
    QVERIFY(secret.open());
    secret.write("local secret");
    // The text has to be on disk before the fetch. Left in the buffer it could not be read by
    // anyone, and the test would pass for the wrong reason.
    secret.flush();
    server_.route("/to-file", HttpResponse::redirect("file://" + secret.fileName().toUtf8()));
    QVERIFY(!Fetch(server_.url(QStringLiteral("/to-file"))).contains("local secret"));
}

// The two rows sit on either side of the limit: ten redirects are followed, the eleventh is not.
void UpdateCoreTest::redirectLimit_data() {
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("arrives");
    QTest::newRow("ten redirects") << 10 << true;
    QTest::newRow("eleven redirects") << 11 << false;
}

void UpdateCoreTest::redirectLimit() {
    QFETCH(int, hops);
    QFETCH(bool, arrives);
    // /hop/N redirects to /hop/N+1 until N reaches hops.
    server_.routeHandler(
        "/hop/",
        [hops](const melvaro::test::HttpRequest& request) {
            // "/hop/" is five characters long, so "/hop/3" gives 3 and is sent on to /hop/4 while
            // hops is larger than 3.
            const int n = request.path().mid(5).toInt();
            if (n >= hops) {
                return HttpResponse::ok("arrived");
            }
            return HttpResponse::redirect("/hop/" + QByteArray::number(n + 1));
        },
        true);
    server_.clearRequests();

    QCOMPARE(Fetch(server_.url(QStringLiteral("/hop/0"))) == "arrived", arrives);
    // Both rows make 11 requests, /hop/0 to /hop/10. With ten hops the last one gets the page;
    // with eleven it gets one more redirect, which is not followed.
    QCOMPARE(server_.requestCount(), 11);
}

void UpdateCoreTest::status_data() {
    QTest::addColumn<HttpResponse>("response");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("ok") << HttpResponse::ok("latest///3.2.6.0") << 200 << true
                        << QByteArray("latest///3.2.6.0");
    // A 204 has no body but is still a success, so an empty body alone does not mean failure.
    QTest::newRow("no content") << HttpResponse::withStatus(204, {}) << 204 << true << QByteArray();
    // The body is delivered along with the error status; succeeded() is what marks the record as
    // not to be used.
    QTest::newRow("server error") << HttpResponse::withStatus(500, "latest///3.2.6.0") << 500
                                  << false << QByteArray("latest///3.2.6.0");
    QTest::newRow("not found") << HttpResponse::withStatus(404, "gone") << 404 << false
                               << QByteArray("gone");
    // The status is that of the last reply, 404, and not that of the redirect leading to it.
    QTest::newRow("redirect to an error")
        << HttpResponse::redirect(server_.url(QStringLiteral("/gone")).toUtf8()) << 404 << false
        << QByteArray("gone");
}

void UpdateCoreTest::status() {
    QFETCH(HttpResponse, response);
    server_.route("/status", response);
    server_.route("/gone", HttpResponse::withStatus(404, "gone"));
    const melvaro::update::HttpReply reply =
        melvaro::update::HttpRead(server_.url(QStringLiteral("/status")));
    QTEST(reply.status, "status");
    QTEST(reply.succeeded(), "succeeded");
    QTEST(reply.body, "body");
    // An error reply is still a full answer, so none of the rows may be reported as timed out.
    QVERIFY(!reply.timedOut);
}

void UpdateCoreTest::transferLimits_data() {
    QTest::addColumn<HttpResponse>("response");
    QTest::addColumn<bool>("bytesArrive");

    QTest::newRow("accepts, never answers") << HttpResponse::neverAnswer() << false;
    // Bytes that arrived before the limit stay in the body, although the read counts as timed out.
    QTest::newRow("a byte every 300 ms") << HttpResponse::trickle(300) << true;
}

// With limits of a second or two instead of the program's 15, 20 and 60 s:
// a silent or trickling server ends the transfer as timed out.
void UpdateCoreTest::transferLimits() {
    QFETCH(HttpResponse, response);
    QFETCH(bool, bytesArrive);
    melvaro::update::testing::SetTransferLimits({1000, 100, 1, 2500});
    // Declared before the future, so it runs after the future is gone: the normal limits come back
    // only when the transfer has ended.
    const auto restore = qScopeGuard([] { melvaro::update::testing::SetTransferLimits({}); });
    server_.route("/slow", response);

    // HttpRead() blocks until the transfer is over, so it runs on another thread while this one
    // polls and keeps its events moving.
    auto result = std::async(std::launch::async, [this] {
        return melvaro::update::HttpRead(server_.url(QStringLiteral("/slow")));
    });
    // Should a check fail, the future's destructor must not wait long.
    const auto guard = qScopeGuard([&result] {
        // get() leaves the future invalid, so after a normal run nothing is done here. Otherwise
        // the transfer is stopped, then waited for, and only then are transfers allowed again.
        if (result.valid()) {
            melvaro::update::AbortAllTransfers();
            result.wait();
            melvaro::update::testing::ResumeTransfers();
        }
    });
    // A wait of zero only asks whether the result is there, so the macro can process events
    // between the tries.
    QTRY_VERIFY_WITH_TIMEOUT(result.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             15000);
    const melvaro::update::HttpReply reply = result.get();
    QVERIFY(reply.timedOut);
    QVERIFY(!reply.succeeded());
    QCOMPARE(!reply.body.isEmpty(), bytesArrive);
}

void UpdateCoreTest::abortAllTransfers() {
    server_.route("/silent", HttpResponse::neverAnswer());
    server_.clearRequests();

    auto result = std::async(std::launch::async, [this] {
        return melvaro::update::HttpReadFile(server_.url(QStringLiteral("/silent")));
    });
    // Should a check fail, the future's destructor must not wait forever.
    const auto guard = qScopeGuard([] { melvaro::update::AbortAllTransfers(); });
    // The request must have reached the server first; otherwise the stop could come before the
    // transfer and the test would not cover one in progress.
    QVERIFY(server_.waitForRequests(1));
    QCOMPARE(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    melvaro::update::AbortAllTransfers();
    // The normal limits are in force again here, so ending within 2.5 seconds is due to the abort
    // and not to a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(result.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             2500);
    QVERIFY(result.get().isEmpty());
    // Later requests do not even start.
    QVERIFY(melvaro::update::HttpReadFile(server_.url(QStringLiteral("/silent"))).isEmpty());
    // Still one request: the second read came back empty without reaching the server.
    QCOMPARE(server_.requestCount(), 1);
}

// Takes back the stop made by abortAllTransfers(), which otherwise lasts.
void UpdateCoreTest::cleanupTestCase() {
    melvaro::update::testing::ResumeTransfers();
}

// Runs with QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(UpdateCoreTest)
#include "tst_update_core.moc"
