// Entries packed as PPM blocks, for `kez a` with the PPM method: the same calling
// pattern as LzEncoder, so the archive writer can use either.
//
//   PpmEntryEncoder enc(PpmSettings{order, megabytes});
//   enc.beginEntry(solid, &sink);
//   enc.write(data, size);   // any number of times
//   enc.endEntry();          // escape + end code and the coder's last bytes
//
// The first entry (and every non-solid one) starts a fresh model; a solid entry
// goes on with the model, window and escape byte of the one before (it opens with
// a header that keeps the model). One encoder serves one solid run; LZ and PPM
// entries must not be mixed in a solid run.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "pack/bit_writer.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

struct PpmSettings {
    static const uint32_t kMinOrder = 2;
    static const uint32_t kMaxOrder = 64;
    static const uint32_t kMinMegabytes = 1;
    static const uint32_t kMaxMegabytes = 255;
    static const uint32_t kDefaultOrder = 6;
    static const uint32_t kDefaultMegabytes = 16;

    uint32_t order;
    uint32_t megabytes;

    // Checks user input: order 2..64, memory 1..255 MB. Orders above 16 that a
    // header cannot express are taken down to the next one it can (17 -> 16,
    // 20 -> 19, ...); `effectiveOrder` tells which.
    static bool valid(uint32_t order, uint32_t megabytes) {
        return order >= kMinOrder && order <= kMaxOrder && megabytes >= kMinMegabytes &&
               megabytes <= kMaxMegabytes;
    }
    uint32_t effectiveOrder() const { return PpmEncoder::expressibleOrder(order); }
};

// Reads a switch value "ORDER" or "ORDER:MEGABYTES" (decimal; the memory defaults
// to kDefaultMegabytes). False when it is malformed or out of range.
bool ParsePpmSettings(const char* text, PpmSettings& settings);

class PpmEntryEncoder {
public:
    static const uint32_t kUnpackVersion = 29;

    explicit PpmEntryEncoder(const PpmSettings& settings);
    ~PpmEntryEncoder();
    PpmEntryEncoder(const PpmEntryEncoder&) = delete;
    PpmEntryEncoder& operator=(const PpmEntryEncoder&) = delete;

    void beginEntry(bool solid, LzSink* sink);
    void write(const uint8_t* data, size_t size);
    void endEntry();

    // Packed bytes handed to the sink for the current (or last) entry.
    uint64_t packedSize() const { return packedSize_; }
    // The model failed while coding (it never does on a sound model): the entry's
    // packed data is unusable and must be written another way.
    bool failed() const { return failed_; }

private:
    void startBlock();
    void handOn();

    PpmSettings settings_;
    PpmEncoder encoder_;
    BitWriter out_;
    LzSink* sink_;
    uint64_t packedSize_;
    bool solid_;
    bool blockStarted_;
    bool modelStarted_;
    bool failed_;
    // The start of an entry is held back until the escape byte is chosen.
    uint8_t* pending_;
    size_t pendingSize_;
};
