#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <functional>
#include <memory>
#include <utility>

namespace melvaro::test {

// One request as the server received it.
struct HttpRequest {
    QByteArray requestLine; // "GET /a?b HTTP/1.0", without the line break
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body;
    QByteArray raw; // every byte of the request, head and body

    QByteArray path() const; // target without the query
    bool hasHeader(QByteArrayView name) const;
    // The first header of that name (case-insensitive); empty when missing.
    QByteArray header(QByteArrayView name) const;
};

struct HttpResponse {
    enum class Mode {
        Complete,
        Truncated,   // announces announcedLength, sends body, then closes
        Endless,     // sends bytes until the client goes away
        NeverAnswer, // reads the request and keeps the connection silent
        HangUp,      // reads the request and closes the connection without a byte
        Trickle,     // announces a long body, then sends one byte per trickleIntervalMs
    };

    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString filePath; // when set, the body is this file's bytes at request time
    Mode mode = Mode::Complete;
    qint64 announcedLength = 0;
    int trickleIntervalMs = 0;

    static HttpResponse ok(QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static HttpResponse withStatus(int status, QByteArray body,
                                   QByteArray contentType = "text/plain; charset=utf-8");
    static HttpResponse redirect(QByteArray location, int status = 302);
    static HttpResponse file(QString path, QByteArray contentType);
    static HttpResponse truncated(QByteArray sentPart, qint64 announcedLength);
    static HttpResponse endless(QByteArray contentType = "application/octet-stream");
    static HttpResponse neverAnswer();
    static HttpResponse hangUp();
    static HttpResponse trickle(int intervalMs);

    HttpResponse& header(QByteArray name, QByteArray value);
    HttpResponse& cookie(QByteArray setCookieValue) { return header("Set-Cookie", setCookieValue); }
};

// A real HTTP/1.x server on 127.0.0.1 with an ephemeral port, serving from
// its own thread so tests may block the main thread in clients. Requests for
// paths without a route get 404.
class TestHttpServer {
public:
    // Runs on the server thread; must be thread-safe.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString hostPort() const;                       // "127.0.0.1:PORT"
    QString url(const QString& pathAndQuery) const; // "http://127.0.0.1:PORT" + pathAndQuery

    // A route matches the whole target (path and query), else the path; a
    // prefix route matches targets starting with it, the longest winning.
    // Setting a route again replaces it.
    void route(const QByteArray& path, HttpResponse response);
    void routePrefix(const QByteArray& prefix, HttpResponse response);
    void routeHandler(const QByteArray& path, Handler handler, bool prefix = false);

    QList<HttpRequest> requests() const;
    int requestCount() const;
    void clearRequests();
    // Waits until at least n requests have arrived, running the calling
    // thread's events meanwhile.
    bool waitForRequests(int n, int timeoutMs = 5000) const;

private:
    class ServerThread;

    // Called on the server thread.
    HttpResponse respond(const HttpRequest& request);
    void record(const HttpRequest& request);

    struct Route {
        QByteArray key;
        bool prefix = false;
        Handler handler;
    };

    std::unique_ptr<ServerThread> thread_;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    mutable QWaitCondition arrived_;
    QList<Route> routes_;
    QList<HttpRequest> requests_;
};

} // namespace melvaro::test
