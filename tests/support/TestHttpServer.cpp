#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace melvaro::test {

namespace {

// Used only when a response sets no reason of its own. An unlisted status still gets a valid
// status line, such as "HTTP/1.1 418 Status".
QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool HasHeader(const QList<std::pair<QByteArray, QByteArray>>& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Parses one request from the front of buffer; false while it is incomplete.
bool TakeRequest(QByteArray& buffer, HttpRequest& request) {
    // Until the blank line is in, the buffer stays as it is and the next bytes are added to it.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    // Lines end in "\r\n"; splitting at '\n' leaves a '\r' that trimmed() takes off.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    HttpRequest parsed;
    parsed.requestLine = lines.value(0).trimmed();
    // value() gives an empty part where the request line is too short, so a malformed line does
    // not read out of range.
    const QList<QByteArray> parts = parsed.requestLine.split(' ');
    parsed.method = parts.value(0);
    parsed.target = parts.value(1);
    parsed.version = parts.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            parsed.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    // Without a Content-Length this is 0 and the request ends at the blank line: "GET / HTTP/1.1"
    // has 14 bytes, so total is 14 + 4 + 0 = 18.
    const qint64 bodySize = parsed.header("Content-Length").toLongLong();
    const qint64 total = headEnd + 4 + bodySize;
    if (buffer.size() < total) {
        return false;
    }
    parsed.body = buffer.mid(headEnd + 4, bodySize);
    parsed.raw = buffer.left(total);
    // Takes off just this request; what follows it is the start of the next one on the same
    // connection.
    buffer.remove(0, total);
    request = std::move(parsed);
    return true;
}

// HTTP/1.1 keeps the connection unless told to close; any other version closes unless asked to
// keep it.
bool KeepAlive(const HttpRequest& request) {
    const QByteArray connection = request.header("Connection").toLower();
    if (request.version == "HTTP/1.1") {
        return connection != "close";
    }
    return connection == "keep-alive";
}

} // namespace

QByteArray HttpRequest::path() const {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
    return HasHeader(headers, name);
}

// The first match wins when a header is repeated. An absent header and an empty one both give an
// empty value; hasHeader() tells them apart.
QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

HttpResponse HttpResponse::ok(QByteArray body, QByteArray contentType) {
    return withStatus(200, std::move(body), std::move(contentType));
}

HttpResponse HttpResponse::withStatus(int status, QByteArray body, QByteArray contentType) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.header("Content-Type", std::move(contentType));
    return response;
}

HttpResponse HttpResponse::redirect(QByteArray location, int status) {
    HttpResponse response = withStatus(status, "moved");
    response.header("Location", std::move(location));
    return response;
}

// Only the path is stored. The file is read anew for each answer, so it may change between
// requests; one that can't be opened gives a 404.
HttpResponse HttpResponse::file(QString path, QByteArray contentType) {
    HttpResponse response = ok({}, std::move(contentType));
    response.filePath = std::move(path);
    return response;
}

// With "abc" and 10, the client is told to expect 10 bytes, gets 3 and then sees the connection
// close.
HttpResponse HttpResponse::truncated(QByteArray sentPart, qint64 announcedLength) {
    HttpResponse response = ok(std::move(sentPart), "application/octet-stream");
    response.mode = Mode::Truncated;
    response.announcedLength = announcedLength;
    return response;
}

HttpResponse HttpResponse::endless(QByteArray contentType) {
    HttpResponse response = ok({}, std::move(contentType));
    response.mode = Mode::Endless;
    return response;
}

HttpResponse HttpResponse::hangUp() {
    HttpResponse response;
    response.mode = Mode::HangUp;
    return response;
}

// The request is still recorded; the socket stays open and silent until the client goes or the
// server ends.
HttpResponse HttpResponse::neverAnswer() {
    HttpResponse response;
    response.mode = Mode::NeverAnswer;
    return response;
}

HttpResponse HttpResponse::trickle(int intervalMs) {
    HttpResponse response = ok({}, "text/plain");
    response.mode = Mode::Trickle;
    response.announcedLength = 1024 * 1024;
    response.trickleIntervalMs = intervalMs;
    return response;
}

// Appends without replacing, so setting a name twice sends it twice. Returns the response itself
// so calls can be chained.
HttpResponse& HttpResponse::header(QByteArray name, QByteArray value) {
    headers.append({std::move(name), std::move(value)});
    return *this;
}

// Owns the listening socket and all connections; they live and die on this
// thread, inside run().
class TestHttpServer::ServerThread : public QThread {
public:
    explicit ServerThread(TestHttpServer& owner) : owner_(owner) {}

    // Blocks until run() has tried to listen. The semaphore also orders the accesses to port_,
    // which run() writes before releasing it; 0 means listening failed.
    quint16 startListening() {
        start();
        ready_.acquire();
        return port_;
    }

protected:
    void run() override {
        QTcpServer server;
        // Port 0 lets the system pick a free one, so servers running at the same time don't
        // collide.
        if (server.listen(QHostAddress::LocalHost, 0)) {
            port_ = server.serverPort();
        }
        // The context is the server, not this: the QThread object belongs to the thread that
        // created it, and the slot must run on this one.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                serve(socket);
            }
        });
        // Released after a failed listen too, or startListening() would wait forever.
        ready_.release();
        if (port_ != 0) {
            exec();
        }
        // Leaving the scope closes the server and every connection (its
        // children) on this thread.
    }

private:
    void serve(QTcpSocket* socket) {
        struct Connection {
            QByteArray buffer;
            bool done = false; // answered for good; later bytes are ignored
        };
        // Held by the readyRead slot, so it lasts exactly as long as the socket's connection to
        // that slot.
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            // Read even when done, so that ignored bytes don't pile up in the socket.
            const QByteArray bytes = socket->readAll();
            if (connection->done) {
                return;
            }
            connection->buffer.append(bytes);
            HttpRequest request;
            // One readyRead may bring part of a request or several at once, hence the loop.
            while (!connection->done && TakeRequest(connection->buffer, request)) {
                // Recorded before the answer goes out, so a client that has its reply can count on
                // finding the request in the list.
                owner_.record(request);
                connection->done = !answer(socket, request, owner_.respond(request));
            }
        });
    }

    // False when the connection takes no further requests.
    bool answer(QTcpSocket* socket, const HttpRequest& request, HttpResponse response) {
        using Mode = HttpResponse::Mode;
        if (response.mode == Mode::NeverAnswer) {
            return false;
        }
        if (response.mode == Mode::HangUp) {
            socket->disconnectFromHost();
            return false;
        }
        if (!response.filePath.isEmpty()) {
            QFile file(response.filePath);
            if (file.open(QIODevice::ReadOnly)) {
                response.body = file.readAll();
            } else {
                response.status = 404;
                response.body = "no such fixture";
            }
        }
        const bool keepAlive = response.mode == Mode::Complete && KeepAlive(request);
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
            (response.reason.isEmpty() ? ReasonPhrase(response.status) : response.reason) + "\r\n";
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        if (response.mode != Mode::Endless && !HasHeader(response.headers, "Content-Length")) {
            const qint64 length = response.mode == Mode::Truncated || response.mode == Mode::Trickle
                                      ? response.announcedLength
                                      : response.body.size();
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        socket->write(head);
        if (request.method == "HEAD") {
            response.body.clear();
        }

        if (response.mode == Mode::Endless && request.method != "HEAD") {
            const QByteArray chunk(64 * 1024, 'x');
            auto refill = [socket, chunk] {
                while (socket->state() == QAbstractSocket::ConnectedState &&
                       socket->bytesToWrite() < 4 * chunk.size()) {
                    if (socket->write(chunk) < 0) {
                        break;
                    }
                }
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
            refill();
            return false;
        }
        if (response.mode == Mode::Trickle && request.method != "HEAD") {
            // One byte per tick until the client goes; the timer dies with the socket.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] {
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    socket->write("x");
                }
            });
            timer->start(response.trickleIntervalMs);
            return false;
        }
        socket->write(response.body);
        if (!keepAlive) {
            socket->disconnectFromHost();
            return false;
        }
        return true;
    }

    TestHttpServer& owner_;
    QSemaphore ready_;
    quint16 port_ = 0;
};

TestHttpServer::TestHttpServer() : thread_(std::make_unique<ServerThread>(*this)) {
    port_ = thread_->startListening();
}

// wait() returns once run() has destroyed its sockets; until then the thread may still call into
// this object. A handler that blocks holds this up.
TestHttpServer::~TestHttpServer() {
    thread_->quit();
    thread_->wait();
}

QString TestHttpServer::hostPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString TestHttpServer::url(const QString& pathAndQuery) const {
    return QStringLiteral("http://") + hostPort() + pathAndQuery;
}

void TestHttpServer::route(const QByteArray& path, HttpResponse response) {
    routeHandler(path, [response](const HttpRequest&) { return response; });
}

void TestHttpServer::routePrefix(const QByteArray& prefix, HttpResponse response) {
    routeHandler(
        prefix, [response](const HttpRequest&) { return response; }, true);
}

void TestHttpServer::routeHandler(const QByteArray& path, Handler handler, bool prefix) {
    QMutexLocker lock(&mutex_);
    // A route replaces an earlier one of the same key and kind; an exact and a prefix route may
    // share a key.
    routes_.removeIf([&](const Route& r) { return r.key == path && r.prefix == prefix; });
    routes_.append({path, prefix, std::move(handler)});
}

HttpResponse TestHttpServer::respond(const HttpRequest& request) {
    Handler handler;
    {
        QMutexLocker lock(&mutex_);
        const Route* best = nullptr;
        // The target with its query is tried before the bare path: for "/a?x=1", a route "/a?x=1"
        // beats "/a", whichever was added first.
        for (const QByteArray& key : {request.target, request.path()}) {
            for (const Route& r : routes_) {
                if (!r.prefix && r.key == key) {
                    best = &r;
                    break;
                }
            }
            if (best) {
                break;
            }
        }
        if (!best) {
            for (const Route& r : routes_) {
                // Prefixes count only when no exact route fits, and the longest wins: "/api/v1/x"
                // goes to "/api/v1" rather than "/api".
                if (r.prefix && request.target.startsWith(r.key) &&
                    (!best || r.key.size() > best->key.size())) {
                    best = &r;
                }
            }
        }
        if (best) {
            // Copied out because best points into routes_, which may change as soon as the lock is
            // gone.
            handler = best->handler;
        }
    }
    // Run the handler unlocked so it may use the server's own API.
    return handler ? handler(request) : HttpResponse::withStatus(404, "not found");
}

void TestHttpServer::record(const HttpRequest& request) {
    QMutexLocker lock(&mutex_);
    requests_.append(request);
    arrived_.wakeAll();
}

QList<HttpRequest> TestHttpServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

int TestHttpServer::requestCount() const {
    QMutexLocker lock(&mutex_);
    return static_cast<int>(requests_.size());
}

void TestHttpServer::clearRequests() {
    QMutexLocker lock(&mutex_);
    requests_.clear();
}

// Counts all requests since the last clearRequests(), not new ones from this call. The list is
// checked before the deadline, so a timeout of 0 still succeeds when enough are there.
bool TestHttpServer::waitForRequests(int n, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            QMutexLocker lock(&mutex_);
            if (requests_.size() >= n) {
                return true;
            }
            if (deadline.hasExpired()) {
                return false;
            }
            // Short waits so the caller's events keep flowing.
            arrived_.wait(&mutex_, QDeadlineTimer(std::min<qint64>(10, deadline.remainingTime())));
        }
        // Done with the mutex free, as an event may lead to a call that locks it. A client living
        // on this thread needs these events to send its requests at all.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace melvaro::test
