#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace melvaro {

// One event loop run inside a handler: a modal dialog's exec(), a page's
// alert waiting for its answer, a popup menu. Made on the stack around the
// loop. Whatever the loop's handler refers to must outlive the loop, so
// windows and pages that go meanwhile are destroyed only once no such loop
// runs (AfterLoops); what ends a window or the program first asks the loops
// to close (CloseWithin, CloseAll) and lets them return.
//
// GUI thread only.
class NestedLoop {
public:
    // owner: the widget (or other object) the loop belongs to, null for the
    // whole program; close: makes the loop return soon (rejects the dialog).
    NestedLoop(QObject* owner, std::function<void()> close);
    ~NestedLoop();
    NestedLoop(const NestedLoop&) = delete;
    NestedLoop& operator=(const NestedLoop&) = delete;

    // Whether a loop runs now.
    static bool Running();
    // Closes the loops that belong to root or to an object below it.
    static void CloseWithin(const QObject* root);
    // Closes every loop open now: the last window has gone.
    static void CloseAll();
    // Closes every loop, and every loop opened from now on as soon as it
    // runs: the program is ending.
    static void EndAll();
    static bool Ending();
    // Runs then from the outermost event loop once no nested loop runs:
    // queued at once when none does, else when the last one has returned.
    // Dropped when context has gone by then.
    static void AfterLoops(QObject* context, std::function<void()> then);

private:
    QPointer<QObject> owner_;
    bool hadOwner_;
    std::function<void()> close_;
};

} // namespace melvaro
