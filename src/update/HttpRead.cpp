#include "update/HttpRead.h"

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
// The functions are called through pointers, which the checking macros of
// the header do not take.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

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

// libcurl, and the TLS, LDAP and SSH libraries it brings (some 4 MiB
// resident), are loaded by the first check rather than at start: most
// sessions never check. Its global state is set up once and deliberately
// never torn down: transfers on other threads may still be running when the
// process exits.
struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

template <typename Function> bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

std::optional<CurlApi> loadCurl() {
    void* library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return std::nullopt;
    }
    CurlApi api;
    const bool bound = bind(library, "curl_global_init", api.globalInit) &&
                       bind(library, "curl_easy_init", api.easyInit) &&
                       bind(library, "curl_easy_cleanup", api.easyCleanup) &&
                       bind(library, "curl_easy_setopt", api.easySetopt) &&
                       bind(library, "curl_easy_perform", api.easyPerform) &&
                       bind(library, "curl_easy_getinfo", api.easyGetinfo) &&
                       bind(library, "curl_slist_append", api.slistAppend) &&
                       bind(library, "curl_slist_free_all", api.slistFreeAll);
    if (!bound || api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return std::nullopt;
    }
    return api;
}

// Nothing when the library cannot be loaded: every check then fails as one
// without network does.
const CurlApi* Curl() {
    static const std::optional<CurlApi> api = loadCurl();
    return api ? &*api : nullptr;
}

struct EasyDeleter {
    const CurlApi* curl;
    void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};
struct SlistDeleter {
    const CurlApi* curl;
    void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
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
    const CurlApi* curl = g_shuttingDown.load() ? nullptr : Curl();
    if (curl == nullptr) {
        return {};
    }
    // The fragment never goes to the server.
    QByteArray url = address.toUtf8();
    if (const qsizetype hash = url.indexOf('#'); hash >= 0) {
        url.truncate(hash);
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl->easyInit(), EasyDeleter{curl});
    if (!easy) {
        return {};
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers(nullptr, SlistDeleter{curl});
    for (const char* header : {"Accept: */*", "Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* head = curl->slistAppend(headers.get(), header);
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
    curl->easySetopt(h, CURLOPT_URL, url.constData());
    // The path and query go out as written (no dot-segment folding, escapes
    // untouched); libcurl still escapes bytes above 0x7F on its own.
    curl->easySetopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl->easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easySetopt(h, CURLOPT_MAXREDIRS, 10L);
    curl->easySetopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl->easySetopt(h, CURLOPT_HTTPGET, 1L);
    curl->easySetopt(h, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    curl->easySetopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl->easySetopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl->easySetopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl->easySetopt(h, CURLOPT_WRITEDATA, &body);
    curl->easySetopt(h, CURLOPT_NOPROGRESS, 0L);
    curl->easySetopt(h, CURLOPT_XFERINFOFUNCTION, &CheckAbort);

    curl->easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
    curl->easySetopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.lowSpeedBytesPerS));
    curl->easySetopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedSeconds));
    curl->easySetopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalMs));

    // Otherwise the result does not matter: a broken or refused transfer
    // simply yields the bytes that arrived before it ended.
    reply.timedOut = curl->easyPerform(h) == CURLE_OPERATION_TIMEDOUT;
    long status = 0;
    if (curl->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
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
