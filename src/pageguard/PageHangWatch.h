#pragma once

#include "pageguard/PageHang.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWebEnginePage;

namespace melvaro::pageguard {

// Asks a page's main thread for a sign of life, a tiny script in a world of
// the program's own, and tells how long it has kept silent while its
// renderer's main thread kept running. A page at rest is not asked: it answers only when woken.
class PageHangWatch : public QObject {
    Q_OBJECT
public:
    explicit PageHangWatch(QWebEnginePage* page);

    // Called by the engine about once a second.
    void review(bool dialogWaiting, const HangDelays& delays);
    HangVerdict verdict() const { return verdict_; }
    // The user chose to wait: the page gets its time again before the next offer.
    void giveTime();

signals:
    void verdictChanged(HangVerdict verdict);

private:
    void ask(qint64 pid);
    void forget();
    void setVerdict(HangVerdict verdict);

    QPointer<QWebEnginePage> page_;
    QElapsedTimer asked_; // running while a question is open
    qint64 pid_ = 0;
    int looks_ = 0;   // at the renderer's main thread, since the question
    int running_ = 0; // of which found it running
    HangVerdict verdict_ = HangVerdict::Answering;
};

} // namespace melvaro::pageguard
