#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <atomic>
#include <cstdint>
#include <memory>

namespace melvaro::filter {
enum class ResourceType : std::uint16_t;
}

namespace melvaro::browser {

// The filter list files the content filter compiles.
struct FilterLists {
    QStringList ads;     // ads and trackers: blocked per site, on by default
    QStringList malware; // malware hosts: always blocked

    // The lists installed with the program, in its data folder
    // (share/melvaro/filters beside or above the program); files that are
    // missing are left out.
    static FilterLists installed();
};

// Blocks the network requests of every page of the profile that the filter
// lists name. The lists are compiled on a worker thread; requests made
// before they are ready pass. Ads and trackers are blocked per site (the
// page's main-frame host), on by default, and a site switched off is kept
// in the profile folder; malware hosts are blocked everywhere. The main
// frame of a service's own address is never blocked.
//
// The engine calls interceptRequest() off the GUI thread: the compiled
// rules are never changed once published, and the little state that is
// changed (the rules in use, the sites switched off) is read under a lock.
class ContentFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // The sites switched off are kept in settingsDir.
    explicit ContentFilter(const QString& settingsDir, QObject* parent = nullptr);
    ~ContentFilter() override;

    // Compiles the lists on a worker thread; the last lists asked for win.
    void load(const FilterLists& lists);
    // The lists last asked for are in use.
    bool isReady() const;

    bool adsBlockedOn(const QString& host) const;
    void setAdsBlockedOn(const QString& host, bool blocked);

    // Hosts whose main-frame documents are never blocked (the services').
    void setTrustedHosts(const QStringList& hosts);

    // Whether a main-frame navigation to url is blocked.
    bool blocksPage(const QUrl& url) const;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

signals:
    // Compiled lists are in use.
    void ready();

private:
    struct Rules;

    bool blocks(const QUrl& url, const QUrl& page, filter::ResourceType type) const;
    void saveSwitches() const;

    mutable QMutex mutex_;
    std::shared_ptr<const Rules> rules_;
    QSet<QString> adsOff_;
    QSet<QString> trusted_;
    QString settingsFile_;
    int generation_ = 0;              // of the lists last asked for
    int published_ = 0;               // of the rules in use
    std::atomic_bool ending_ = false; // compiles under way give up
};

} // namespace melvaro::browser
