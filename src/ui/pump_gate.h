// How often the run looks at the window's message queue. Each look is a round trip
// to the window system; done for every read, write and file it costs more than
// small files take to write. A few looks a second keep the window painted, the
// progress bar moving and Cancel answered within a fraction of a second.
#pragma once
#include <stdint.h>

class PumpGate {
public:
    static const uint32_t kIntervalMs = 15;

    PumpGate() : started_(false), last_(0) {}
    // True when the queue should be looked at now (and the next look is counted
    // from now).
    bool open(uint32_t now) {
        if (started_ && now - last_ < kIntervalMs) return false;
        started_ = true;
        last_ = now;
        return true;
    }

private:
    bool started_;
    uint32_t last_;
};
