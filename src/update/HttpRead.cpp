#include "update/HttpRead.h"

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace melvaro::update {

namespace {

std::atomic<bool> g_shuttingDown{false};

// Written by tests before transfers start; read by each transfer as it starts.
std::mutex g_limitsMutex;
TransferLimits g_limits;

TransferLimits CurrentLimits() {
    const std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

// libcurl's global state is set up once and deliberately never torn down:
// transfers on other threads may still be running when the process exits.
bool EnsureCurl() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* body = static_cast<QByteArray*>(userData);
    const std::size_t length = size * count;
    const qint64 room = kHttpReadLimit - body->size();
    if (static_cast<qint64>(length) > room) {
        // Keep what fits and stop the transfer by reporting a short write.
        body->append(data, room);
        return 0;
    }
    body->append(data, static_cast<qsizetype>(length));
    return length;
}

int CheckAbort(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return g_shuttingDown.load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

ByteSet HttpReadFile(const QString& address) {
    const QByteArray body = HttpRead(address).body;
    return ByteSet::fromBytes({reinterpret_cast<const std::uint8_t*>(body.constData()),
                               static_cast<std::size_t>(body.size())});
}

HttpReply HttpRead(const QString& address) {
    if (g_shuttingDown.load() || !EnsureCurl()) {
        return {};
    }
    // The fragment never goes to the server.
    QByteArray url = address.toUtf8();
    if (const qsizetype hash = url.indexOf('#'); hash >= 0) {
        url.truncate(hash);
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        return {};
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const char* header : {"Accept: */*", "Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* head = curl_slist_append(headers.get(), header);
        if (!head) {
            return {};
        }
        if (!headers) {
            headers.reset(head); // later appends extend this list in place
        }
    }

    HttpReply reply;
    QByteArray& body = reply.body;
    const TransferLimits limits = CurrentLimits();
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // The path and query go out as written (no dot-segment folding, escapes
    // untouched); libcurl still escapes bytes above 0x7F on its own.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CheckAbort);

    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.lowSpeedBytesPerS));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedSeconds));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalMs));

    // Otherwise the result does not matter: a broken or refused transfer
    // simply yields the bytes that arrived before it ended.
    reply.timedOut = curl_easy_perform(h) == CURLE_OPERATION_TIMEDOUT;
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        reply.status = static_cast<int>(status);
    }
    return reply;
}

void AbortAllTransfers() {
    g_shuttingDown.store(true);
}

void testing::ResumeTransfers() {
    g_shuttingDown.store(false);
}

void testing::SetTransferLimits(const TransferLimits& limits) {
    const std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}

} // namespace melvaro::update
