#include "shared/NestedLoop.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>
#include <vector>

namespace melvaro {

namespace {

struct Registry {
    std::vector<NestedLoop*> loops; // innermost last
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> after;
    bool ending = false;
    bool flushQueued = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool isWithin(const QObject* object, const QObject* root) {
    for (; object != nullptr; object = object->parent()) {
        if (object == root) {
            return true;
        }
    }
    return false;
}

void flush();

void queueFlush() {
    Registry& r = registry();
    if (r.flushQueued) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        flush();
        return;
    }
    r.flushQueued = true;
    QMetaObject::invokeMethod(
        app, [] { flush(); }, Qt::QueuedConnection);
}

void flush() {
    Registry& r = registry();
    r.flushQueued = false;
    // A loop opened between the queueing and now flushes again as it ends.
    while (r.loops.empty() && !r.after.empty()) {
        auto [context, then] = std::move(r.after.front());
        r.after.erase(r.after.begin());
        if (context != nullptr) {
            then();
        }
    }
}

} // namespace

NestedLoop::NestedLoop(QObject* owner, std::function<void()> close)
    : owner_(owner), hadOwner_(owner != nullptr), close_(std::move(close)) {
    Registry& r = registry();
    r.loops.push_back(this);
    if (r.ending && QCoreApplication::instance() != nullptr) {
        // Closed once it runs: a dialog rejected before its exec() would
        // still open.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                const std::vector<NestedLoop*>& loops = registry().loops;
                if (std::find(loops.begin(), loops.end(), this) != loops.end() && close_) {
                    close_();
                }
            },
            Qt::QueuedConnection);
    }
}

NestedLoop::~NestedLoop() {
    Registry& r = registry();
    std::erase(r.loops, this);
    if (r.loops.empty() && !r.after.empty()) {
        queueFlush();
    }
}

bool NestedLoop::Running() {
    return !registry().loops.empty();
}

void NestedLoop::CloseWithin(const QObject* root) {
    // A close may answer a dialog whose handler opens the next one; only
    // the loops open now are asked.
    const std::vector<NestedLoop*> open = registry().loops;
    for (NestedLoop* loop : open) {
        const std::vector<NestedLoop*>& now = registry().loops;
        if (std::find(now.begin(), now.end(), loop) == now.end()) {
            continue;
        }
        const bool ownerGone = loop->hadOwner_ && loop->owner_ == nullptr;
        if ((ownerGone || (root != nullptr && isWithin(loop->owner_, root))) && loop->close_) {
            loop->close_();
        }
    }
}

void NestedLoop::EndAll() {
    registry().ending = true;
    CloseAll();
}

void NestedLoop::CloseAll() {
    const std::vector<NestedLoop*> open = registry().loops;
    for (NestedLoop* loop : open) {
        const std::vector<NestedLoop*>& now = registry().loops;
        if (std::find(now.begin(), now.end(), loop) != now.end() && loop->close_) {
            loop->close_();
        }
    }
}

bool NestedLoop::Ending() {
    return registry().ending;
}

void NestedLoop::AfterLoops(QObject* context, std::function<void()> then) {
    Registry& r = registry();
    r.after.emplace_back(context, std::move(then));
    if (r.loops.empty()) {
        queueFlush();
    }
}

} // namespace melvaro
