#include "pack/repeat_estimate.h"

namespace {

const uint32_t kMultiplier = 0x01000193u;
// Stretches starting every 8th byte are remembered (2^19 of them span the 4 MiB
// window); lookups at every byte find repeats at any offset.
const uint32_t kTableBits = 19;
const uint32_t kInsertEvery = 8;

inline uint32_t Slot(uint32_t hash) { return (hash * 0x9E3779B1u) >> (32 - kTableBits); }

}  // namespace

RepeatEstimate::RepeatEstimate()
    : table_(1u << kTableBits, 0), hash_(0), outFactor_(1), seen_(0), repeated_(0), repeatEnd_(0) {
    for (uint32_t i = 0; i < kMinLength; i++) {
        outFactor_ *= kMultiplier;
        ring_[i] = 0;
    }
}

void RepeatEstimate::add(const uint8_t* data, size_t size) {
    uint32_t* table = table_.data();
    for (size_t i = 0; i < size; i++) {
        uint8_t in = data[i];
        uint32_t at = (uint32_t)seen_ & (kMinLength - 1);  // kMinLength is a power of two
        hash_ = hash_ * kMultiplier + in - ring_[at] * outFactor_;
        ring_[at] = in;
        seen_++;
        if (seen_ < kMinLength) continue;
        uint32_t key = hash_ | 1;  // never the empty mark
        uint32_t& entry = table[Slot(hash_)];
        // The stretch that ends here started kMinLength bytes back.
        if (entry == key) {
            if (repeatEnd_ < seen_ - kMinLength) repeated_ += kMinLength;
            else repeated_ += seen_ - repeatEnd_;
            repeatEnd_ = seen_;
        }
        if ((seen_ & (kInsertEvery - 1)) == 0) entry = key;
    }
}
