/*
 * Carries out volume strokes on a PulseAudio server without making the caller wait for it. Press
 * starts the library's thread when needed, takes its lock and queues the stroke; connecting,
 * reading the sink and writing the new volume then go on through callbacks. One stroke is in
 * progress at a time: next starts it, a sink callback sends the change, and strokeDone closes it
 * and calls next again. A failure or timeout empties the queue and marks the context, which a
 * later stroke replaces.
 */
#include "controlbar/PulseVolume.h"

#include <deque>
#include <pulse/pulseaudio.h>
#include <vector>

namespace melvaro::controlbar {

namespace {

// Longest wait for the server, from connecting or from a stroke's start.
constexpr pa_usec_t kServerTimeout = 3 * PA_USEC_PER_SEC;
// Strokes beyond this many waiting ones are dropped.
constexpr std::size_t kMaxWaiting = 32;
const char* const kDefaultSink = "@DEFAULT_SINK@";

} // namespace

// All members are used with the main loop's lock held: callbacks run with it
// on the library's thread, Press takes it on the caller's.
struct PulseVolume::Client {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* timer = nullptr;
    std::deque<VolumeKey> waiting;
    bool ready = false;
    bool busy = false;   // a stroke is between its first request and its last answer
    bool broken = false; // the context failed; replaced at the next stroke

    // The context and timer are released under the lock, while the thread may still be running
    // callbacks. The lock must be given up before the stop, which waits for that thread and would
    // otherwise deadlock.
    ~Client() {
        if (loop == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(loop);
        dropContext();
        if (timer != nullptr) {
            pa_threaded_mainloop_get_api(loop)->time_free(timer);
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    // Creates the thread at the first stroke. A failure leaves loop null, so the next stroke tries
    // again and the destructor has nothing to undo.
    bool start() {
        if (loop != nullptr) {
            return true;
        }
        loop = pa_threaded_mainloop_new();
        if (loop == nullptr) {
            return false;
        }
        pa_threaded_mainloop_set_name(loop, "melvaro-volume");
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
            return false;
        }
        return true;
    }

    // Runs on the caller's thread, outside the context's callbacks, so a broken context can be
    // released here. Dropping it makes context null, which leads to the connect below.
    void press(VolumeKey key) {
        if (broken) {
            dropContext();
        }
        if (waiting.size() < kMaxWaiting) {
            waiting.push_back(key);
        }
        if (context == nullptr) {
            connect();
        } else {
            // Does nothing while the connection is still being made or a stroke is running;
            // onState or strokeDone picks the queue up later.
            next();
        }
    }

    void connect() {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        context = pa_context_new(api, "Melvaro音乐");
        if (context == nullptr) {
            // With no context there will be no callback to empty the queue, so the strokes are
            // dropped now.
            waiting.clear();
            return;
        }
        pa_context_set_state_callback(context, &Client::onState, this);
        // No autospawn: the program never starts a sound server of its own.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            fail();
            return;
        }
        armTimer();
    }

    // The callback goes first, because disconnecting ends the context and would otherwise call
    // onState, which would mark it broken and clear the queue.
    void dropContext() {
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        ready = busy = broken = false;
    }

    // The context cannot be unreferenced inside its own callbacks: mark it
    // and let the next stroke (or the destructor) replace it.
    void fail() {
        broken = true;
        ready = busy = false;
        waiting.clear();
        disarmTimer();
    }

    // One timer event serves both connecting and strokes: created on first use, then moved to a
    // new deadline three seconds from now.
    void armTimer() {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), kServerTimeout);
        if (timer == nullptr) {
            timer = api->time_new(api, &when, &Client::onTimeout, this);
        } else {
            api->time_restart(timer, &when);
        }
    }

    void disarmTimer() {
        if (timer != nullptr) {
            // A null time switches the event off but keeps it for the next armTimer.
            pa_threaded_mainloop_get_api(loop)->time_restart(timer, nullptr);
        }
    }

    void next() {
        // Waiting for the previous stroke's answer makes each step start from the volume just
        // written: two quick Up strokes at 32768 give 34078, then 35388, instead of 34078 twice.
        if (!ready || busy || waiting.empty()) {
            return;
        }
        const VolumeKey key = waiting.front();
        waiting.pop_front();
        busy = true;
        // This deadline covers the whole stroke; the change sent after the sink's answer does not
        // extend it.
        armTimer();
        pa_operation* op =
            key == VolumeKey::Mute
                ? pa_context_get_sink_info_by_name(context, kDefaultSink, &Client::onSinkForMute,
                                                   this)
                : pa_context_get_sink_info_by_name(
                      context, kDefaultSink,
                      key == VolumeKey::Up ? &Client::onSinkForUp : &Client::onSinkForDown, this);
        track(op);
    }

    // A null operation means the request was not sent and no callback will come, so the stroke
    // ends here. That may start the next one at once, but each round takes a stroke off the queue,
    // so it comes to an end. Otherwise only our reference is released; the request carries on.
    void track(pa_operation* op) {
        if (op == nullptr) {
            strokeDone();
            return;
        }
        pa_operation_unref(op);
    }

    void strokeDone() {
        busy = false;
        disarmTimer();
        next();
    }

    void setVolume(const pa_sink_info& sink, VolumeKey key) {
        const std::vector<std::uint32_t> now(sink.volume.values,
                                             sink.volume.values + sink.volume.channels);
        const std::vector<std::uint32_t> stepped = SteppedChannels(now, key);
        // Starting from a copy keeps the channel count; stepped has exactly that many values, so
        // the loop stays within the array.
        pa_cvolume volume = sink.volume;
        for (std::size_t i = 0; i < stepped.size(); ++i) {
            volume.values[i] = stepped[i];
        }
        track(pa_context_set_sink_volume_by_index(context, sink.index, &volume,
                                                  &Client::onStrokeDone, this));
    }

    // A sink-info callback is called once per sink, then once with eol set.
    static void onSink(const pa_sink_info* sink, int eol, Client* self, VolumeKey key) {
        if (!self->busy) {
            return; // dropped by a timeout meanwhile
        }
        if (eol != 0 || sink == nullptr) {
            // A positive eol only closes the list; the change sent for the sink is still awaiting
            // its answer, and onStrokeDone ends the stroke. A negative one is an error, so no
            // change was sent.
            if (eol < 0) {
                self->strokeDone(); // no default sink: nothing to step
            }
            return;
        }
        if (key == VolumeKey::Mute) {
            self->track(pa_context_set_sink_mute_by_index(self->context, sink->index, !sink->mute,
                                                          &Client::onStrokeDone, self));
        } else {
            self->setVolume(*sink, key);
        }
    }

    static void onSinkForMute(pa_context*, const pa_sink_info* sink, int eol, void* data) {
        onSink(sink, eol, static_cast<Client*>(data), VolumeKey::Mute);
    }
    static void onSinkForUp(pa_context*, const pa_sink_info* sink, int eol, void* data) {
        onSink(sink, eol, static_cast<Client*>(data), VolumeKey::Up);
    }
    static void onSinkForDown(pa_context*, const pa_sink_info* sink, int eol, void* data) {
        onSink(sink, eol, static_cast<Client*>(data), VolumeKey::Down);
    }

    // The success flag is ignored: a refused change ends the stroke just as an accepted one does,
    // and the queue moves on.
    static void onStrokeDone(pa_context*, int, void* data) {
        auto* self = static_cast<Client*>(data);
        if (self->busy) {
            self->strokeDone();
        }
    }

    static void onState(pa_context* context, void* data) {
        auto* self = static_cast<Client*>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->ready = true;
            // Ends the deadline set for connecting; next sets a new one if a stroke is waiting.
            self->disarmTimer();
            self->next();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->fail();
            break;
        default:
            break;
        }
    }

    static void onTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
        auto* self = static_cast<Client*>(data);
        // Ignores a timer that fires when the connection is ready and no stroke is running.
        if (self->context != nullptr && (!self->ready || self->busy)) {
            // The server connected but does not answer: hang up on it.
            self->fail();
            // Removed before disconnecting so that onState is not entered again from here. The
            // reference stays until dropContext.
            pa_context_set_state_callback(self->context, nullptr, nullptr);
            pa_context_disconnect(self->context);
        }
    }
};

PulseVolume::PulseVolume() : client_(std::make_unique<Client>()) {}

// Defined here because deleting a Client needs its full definition, which the header does not
// have.
PulseVolume::~PulseVolume() = default;

void PulseVolume::Press(VolumeKey key) {
    // Runs before the lock, which does not exist until the loop does. Calls to Press must
    // therefore not overlap on different threads.
    if (!client_->start()) {
        return;
    }
    pa_threaded_mainloop_lock(client_->loop);
    client_->press(key);
    pa_threaded_mainloop_unlock(client_->loop);
}

} // namespace melvaro::controlbar
