#include "browser/ContentFilter.h"

#include "browser/RequestAddress.h"
#include "filter/FilterSet.h"
#include "shared/RegularFile.h"
#include "shared/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>
#include <QWebEngineUrlRequestInfo>
#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace melvaro::browser {

namespace {

Q_LOGGING_CATEGORY(lcFilter, "melvaro.filter")

const QString kSwitchFile = QStringLiteral("ad-blocking-off.txt");
// Far more sites than anyone switches off, and little to read at start.
constexpr qint64 kMaxSwitchFileBytes = 1 << 20;

using filter::ResourceType;

// Maps the engine's request type to the coarser one the filter rules use. Preloads count as the
// frame they prepare, and worker scripts as Script. Main frames must map to Document, since
// blocks() exempts trusted hosts for that type only. A type without a case becomes Other and is
// still checked.
ResourceType typeOf(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame:
        return ResourceType::Document;
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame:
        return ResourceType::Subdocument;
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        return ResourceType::Stylesheet;
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
        return ResourceType::Script;
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return ResourceType::Image;
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        return ResourceType::Font;
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
        return ResourceType::Object;
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        return ResourceType::Media;
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
        return ResourceType::XmlHttpRequest;
    case QWebEngineUrlRequestInfo::ResourceTypePing:
        return ResourceType::Ping;
    case QWebEngineUrlRequestInfo::ResourceTypeWebSocket:
        return ResourceType::WebSocket;
    default:
        return ResourceType::Other;
    }
}

// Only these schemes are filtered; a data: or file: address passes before any rule is consulted.
// QUrl keeps schemes in lower case, so an exact comparison is enough.
bool isNetworkAddress(const QUrl& url) {
    const QString s = url.scheme();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("ws") ||
           s == QLatin1String("wss");
}

// A host in the one form the rules and the site switches use (see
// filter::NormalizeHost): "Example.com." and "example.com" are one site.
QString plainHost(const QString& host) {
    const QByteArray utf8 = host.toUtf8();
    return QString::fromStdString(
        filter::NormalizeHost(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
}

QString plainHost(const QUrl& url) {
    return plainHost(url.host(QUrl::FullyEncoded));
}

// An unreadable list is logged and skipped, leaving the set as it was, so the remaining lists
// still take effect.
void addFile(filter::FilterSet& set, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFilter) << "filter list not readable:" << path;
        return;
    }
    const QByteArray text = file.readAll();
    set.add(std::string_view(text.constData(), std::size_t(text.size())));
}

} // namespace

// Kept as two sets because a site's switch turns off the first only.
struct ContentFilter::Rules {
    filter::FilterSet ads;
    filter::FilterSet malware;
};

FilterLists FilterLists::installed() {
    const QString programDir = QCoreApplication::applicationDirPath();
    FilterLists lists;
    const QStringList bases{programDir + QStringLiteral("/share/melvaro/filters"),
                            programDir + QStringLiteral("/../share/melvaro/filters")};
    for (const QString& base : bases) {
        const QDir dir(base);
        // The malware list marks a filter folder: a base without it is passed over even if it
        // holds the other lists. The first base that has it wins and the two are never merged.
        // With urlhaus.txt and easylist.txt present, ads gets one path and malware one; with no
        // matching base both stay empty.
        if (!dir.exists(QStringLiteral("urlhaus.txt"))) {
            continue;
        }
        for (const char* name : {"easylist.txt", "easyprivacy.txt"}) {
            if (dir.exists(QLatin1String(name))) {
                lists.ads << dir.filePath(QLatin1String(name));
            }
        }
        lists.malware << dir.filePath(QStringLiteral("urlhaus.txt"));
        break;
    }
    return lists;
}

ContentFilter::ContentFilter(const QString& settingsDir, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent),
      settingsFile_(QDir(settingsDir).filePath(kSwitchFile)) {
    // Our own regular file only: a pipe there would hang the start, a link
    // to a device would be read without end.
    if (QFileInfo(settingsFile_).isSymLink()) {
        qCWarning(lcFilter) << "ad blocking switches: not a file of ours:" << settingsFile_;
        return;
    }
    const std::optional<QByteArray> text = ReadRegularFile(settingsFile_, kMaxSwitchFileBytes);
    if (!text) {
        if (QFileInfo::exists(settingsFile_)) {
            qCWarning(lcFilter) << "ad blocking switches not readable:" << settingsFile_;
        }
        return;
    }
    for (const QByteArray& line : text->split('\n')) {
        const QString host = plainHost(QString::fromUtf8(line.trimmed()));
        if (!host.isEmpty()) {
            adsOff_.insert(host);
        }
    }
}

ContentFilter::~ContentFilter() {
    // A compile under way stops at its next list and is waited for, so no
    // thread outlives the filter and ending the program does not wait long.
    ending_ = true;
    // load() makes every compile thread a direct child, which is how they are found here. Each one
    // uses this object's members, so all must end before those are destroyed.
    for (QThread* thread : findChildren<QThread*>(QString(), Qt::FindDirectChildrenOnly)) {
        thread->wait();
    }
}

void ContentFilter::load(const FilterLists& lists) {
    int generation = 0;
    {
        QMutexLocker lock(&mutex_);
        generation = ++generation_;
    }
    QThread* thread = QThread::create([this, lists, generation] {
        auto rules = std::make_shared<Rules>();
        // The suffix list loads on first use: here, not in a request.
        (void)filter::SiteOf("example.com");
        for (const QString& path : lists.ads) {
            if (ending_) {
                return;
            }
            addFile(rules->ads, path);
        }
        for (const QString& path : lists.malware) {
            if (ending_) {
                return;
            }
            addFile(rules->malware, path);
        }
        rules->ads.finish();
        rules->malware.finish();
#if defined(__GLIBC__)
        // The parser's scratch memory, freed now, goes back to the system
        // instead of staying with the allocator: some megabytes held for
        // the program's life otherwise.
        ::malloc_trim(0);
#endif
        {
            QMutexLocker lock(&mutex_);
            if (generation != generation_) {
                return; // newer lists were asked for meanwhile
            }
            rules_ = rules;
            published_ = generation;
        }
        const bool any = !lists.ads.isEmpty() || !lists.malware.isEmpty();
        QMetaObject::invokeMethod(
            this,
            [this, rules, any] {
                // Once per compile: what the lists held that this filter skips.
                for (const filter::FilterSet* set : {&rules->ads, &rules->malware}) {
                    if (!any) {
                        break; // nothing to tell of no lists
                    }
                    const filter::FilterStats& s = set->stats();
                    qCDebug(lcFilter).nospace()
                        << (set == &rules->ads ? "ads and trackers" : "malware hosts") << ": "
                        << s.blockRules << " blocking rules, " << s.exceptionRules
                        << " exceptions; skipped " << s.elementHiding << " element-hiding and "
                        << s.unsupported << " unsupported rules";
                }
                emit ready();
            },
            Qt::QueuedConnection);
    });
    thread->setParent(this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

bool ContentFilter::isReady() const {
    QMutexLocker lock(&mutex_);
    // False again from the moment load() is called until its rules are published, although the
    // earlier rules stay in force meanwhile.
    return rules_ != nullptr && published_ == generation_;
}

bool ContentFilter::adsBlockedOn(const QString& host) const {
    const QString plain = plainHost(host);
    QMutexLocker lock(&mutex_);
    return !adsOff_.contains(plain);
}

void ContentFilter::setAdsBlockedOn(const QString& host, bool blocked) {
    const QString plain = plainHost(host);
    {
        QMutexLocker lock(&mutex_);
        if (blocked) {
            adsOff_.remove(plain);
        } else {
            adsOff_.insert(plain);
        }
    }
    saveSwitches();
}

void ContentFilter::saveSwitches() const {
    QStringList hosts;
    {
        QMutexLocker lock(&mutex_);
        hosts = QStringList(adsOff_.begin(), adsOff_.end());
    }
    std::sort(hosts.begin(), hosts.end());
    QByteArray text;
    for (const QString& host : hosts) {
        text += host.toUtf8() + '\n';
    }
    // A link in its place is replaced, never written through.
    const std::optional<WriteFailure> before = CheckWriteTarget(settingsFile_);
    if (before && before->refusal == WriteRefusal::SymbolicLink) {
        QFile::remove(settingsFile_);
    }
    if (const std::optional<WriteFailure> failed = WriteFileSafely(settingsFile_, text)) {
        qCWarning(lcFilter) << "cannot keep the ad blocking switches in" << settingsFile_;
    }
}

void ContentFilter::setTrustedHosts(const QStringList& hosts) {
    QMutexLocker lock(&mutex_);
    trusted_.clear();
    for (const QString& h : hosts) {
        trusted_.insert(plainHost(h));
    }
}

bool ContentFilter::blocksPage(const QUrl& url) const {
    return blocks(url, url, ResourceType::Document);
}

bool ContentFilter::blocks(const QUrl& url, const QUrl& page, ResourceType type) const {
    if (!isNetworkAddress(url)) {
        return false;
    }
    const QString host = plainHost(url);
    const QString pageHost = plainHost(page);
    std::shared_ptr<const Rules> rules;
    bool ads = true;
    {
        QMutexLocker lock(&mutex_);
        if (rules_ == nullptr || (type == ResourceType::Document && trusted_.contains(host))) {
            return false;
        }
        rules = rules_;
        ads = !adsOff_.contains(pageHost);
    }
    // A network address QUrl cannot read ("listed-host..") still reaches a
    // host: one the rules cannot be asked about is refused.
    if (!url.isValid()) {
        return true;
    }
    const QByteArray u = RequestAddress(url);
    const QByteArray p = RequestAddress(page);
    const QByteArray h = host.toUtf8();
    const QByteArray ph = pageHost.toUtf8();
    filter::Request r;
    r.url = std::string_view(u.constData(), std::size_t(u.size()));
    r.pageUrl = std::string_view(p.constData(), std::size_t(p.size()));
    r.pageHost = std::string_view(ph.constData(), std::size_t(ph.size()));
    r.type = type;
    r.thirdParty =
        !ph.isEmpty() &&
        filter::IsThirdParty(std::string_view(h.constData(), std::size_t(h.size())), r.pageHost);
    return rules->malware.blocks(r) || (ads && rules->ads.blocks(r));
}

void ContentFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    // The page a request is made for: its main frame's address, else
    // whoever started it (a worker), else the request itself.
    QUrl page = info.firstPartyUrl();
    if (page.isEmpty()) {
        page = info.initiator().isEmpty() ? info.requestUrl() : info.initiator();
    }
    if (blocks(info.requestUrl(), page, typeOf(info.resourceType()))) {
        info.block(true);
    }
}

} // namespace melvaro::browser
