// How much of a stream repeats a stretch of at least kMinLength bytes seen a little
// earlier (within the LZ window). Such repeats are what LZ codes cheaply and what a
// sample from the start of a file cannot show. Cheap enough (a few ns a byte) to run
// over a whole file before choosing its coder.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

class RepeatEstimate {
public:
    static const uint32_t kMinLength = 32;

    RepeatEstimate();
    void add(const uint8_t* data, size_t size);
    // Bytes so far that lie inside a repeat found, and all bytes so far.
    uint64_t repeated() const { return repeated_; }
    uint64_t seen() const { return seen_; }

private:
    std::vector<uint32_t> table_;  // rolling hash of a stretch, by hash; 0 = empty
    uint8_t ring_[kMinLength];
    uint32_t hash_;
    uint32_t outFactor_;  // the multiplier's kMinLength-th power
    uint64_t seen_;
    uint64_t repeated_;
    uint64_t repeatEnd_;  // bytes before this are inside a repeat found
};
