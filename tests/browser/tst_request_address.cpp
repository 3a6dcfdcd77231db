// Request addresses as the engine hands them over (a QUrl parsed the
// tolerant way) back in the form the page sent them.
#include "browser/RequestAddress.h"

#include <QTest>

using namespace melvaro::browser;

class RequestAddressTest : public QObject {
    Q_OBJECT

private slots:
    void asSent_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("read");
        const struct {
            const char* name;
            const char* sent;
        } kept[] = {
            {"plain", "https://a.example/p/q.js?x=1#top"},
            {"escapes", "https://a.example/a%2Fb?u=http%3A%2F%2Fb.example%2F"},
            {"stray percent in the path", "https://a.example/a%2F%zz/ad.png"},
            {"stray percent at the end", "https://a.example/p?q=%2F%"},
            {"stray percent in the path only", "https://a.example/a%2F%?q=%3A"},
            {"stray percent in the query only", "https://a.example/a%2F?q=%3A%"},
            {"stray percent in the fragment", "https://a.example/a%2F#%2F%"},
            {"escaped escapes", "https://a.example/r?u=https%253A%252F%252Fb.example"},
            {"escaped percent and an escape", "https://a.example/r?d=50%25%2F"},
            {"non-ASCII escapes and a stray", "https://a.example/%C3%A4%zz"},
            {"user info", "http://u:p@a.example:8080/%2F%"},
            {"a cut escape at the end", "https://a.example/a%2F%2"},
            {"many escapes and two strays",
             "https://a.example/%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F%%"},
        };
        for (const auto& row : kept) {
            QTest::newRow(row.name) << QByteArray(row.sent) << QByteArray(row.sent);
        }
    }
    void asSent() {
        QFETCH(QByteArray, sent);
        const QUrl url = QUrl::fromEncoded(sent);
        QVERIFY(url.isValid());
        QTEST(RequestAddress(url), "read");
    }
};

QTEST_GUILESS_MAIN(RequestAddressTest)
#include "tst_request_address.moc"
