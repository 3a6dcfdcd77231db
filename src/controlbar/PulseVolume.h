#pragma once

#include "controlbar/VolumeStep.h"

#include <memory>

namespace melvaro::controlbar {

// Steps or mutes the sound server's default sink (PulseAudio, or PipeWire's
// PulseAudio service). Everything runs on the client library's own thread:
// Press only queues the stroke, so a slow, absent or hung server never holds
// up the caller. Strokes run one after another, each reading the volume the
// previous one left. A server that does not answer within a few seconds is
// dropped with the strokes waiting for it; the next stroke connects afresh.
class PulseVolume {
public:
    PulseVolume();
    ~PulseVolume();
    PulseVolume(const PulseVolume&) = delete;
    PulseVolume& operator=(const PulseVolume&) = delete;

    void Press(VolumeKey key);

private:
    struct Client;
    std::unique_ptr<Client> client_;
};

} // namespace melvaro::controlbar
