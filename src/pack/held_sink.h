// Packed bytes of one entry held back until it is known whether they pay. Past
// `limit` bytes they cannot (storing is as small) and are dropped.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/lz_encoder.h"

struct HeldSink : LzSink {
    std::vector<uint8_t> data;
    uint64_t limit = 0;
    bool over = false;
    void write(const uint8_t* bytes, size_t size) override {
        if (over) return;
        if (data.size() + size > limit) {
            over = true;
            std::vector<uint8_t>().swap(data);
            return;
        }
        data.insert(data.end(), bytes, bytes + size);
    }
};
