// Encoding side of the PPM blocks: the block header, the model's coding step run
// with a range encoder, the escape codes for the escape byte itself, long matches
// (code 4) and runs (code 5), and the block end (code 0: a new block header
// follows, code 2: end of the entry).
//
//   PpmEncoder enc;
//   enc.beginEntry(solid);                 // the decoder's escape byte and window
//   out.alignToByte();
//   enc.beginBlock(out, fresh, order, mb, PpmEncoder::chooseEscape(data, n));
//   enc.write(data, n);                    // any number of times
//   enc.endBlock(PpmEncoder::kEndOfEntry); // or kNewBlock, then another header
//
// Between PPM blocks of one entry, bytes coded by the LZ encoder must be passed to
// addHistory so that match distances count the same window as the decoder's.
// One model lives across blocks and solid entries until a fresh block replaces it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "pack/bit_writer.h"
#include "pack/range_encoder.h"
#include "unpack/ppm_model.h"

class PpmEncoder {
public:
    // Codes after the escape byte.
    static const uint32_t kNewBlock = 0;       // a block header follows (LZ or PPM)
    static const uint32_t kLiteralEscape = 1;  // the escape byte as data
    static const uint32_t kEndOfEntry = 2;
    static const uint32_t kFilterRecord = 3;
    static const uint32_t kLongMatch = 4;
    static const uint32_t kRun = 5;

    static const uint32_t kMinOrder = 2;
    static const uint32_t kMaxOrder = 64;
    static const uint32_t kMinMegabytes = 1;
    static const uint32_t kMaxMegabytes = 256;
    static const uint32_t kMinMatch = 32;
    static const uint32_t kMaxMatch = 287;
    static const uint32_t kMinRun = 4;
    static const uint32_t kMaxRun = 259;

    PpmEncoder();
    ~PpmEncoder();
    PpmEncoder(const PpmEncoder&) = delete;
    PpmEncoder& operator=(const PpmEncoder&) = delete;

    // A non-solid entry resets the decoder's escape byte to 2 and its window; a
    // solid one keeps both (and the model).
    void beginEntry(bool solid);

    // Writes a block header at the writer's position, which must be byte-aligned.
    // fresh starts a new model of `order` (an order the header can express, see
    // expressibleOrder) in `megabytes` of memory; otherwise the current model goes
    // on. escape < 0 keeps the current escape byte (a fresh model always writes
    // the one it is given).
    void beginBlock(BitWriter& out, bool fresh, uint32_t order, uint32_t megabytes, int escape);

    // Codes data bytes: literals, the escape byte as escape + 1, and long repeats
    // as matches or runs where those are shorter. False when the model failed (it
    // never does on a sound model; the block is then unusable).
    bool write(const uint8_t* data, size_t size);
    // Bytes the decoder's window receives from elsewhere (LZ blocks of the entry).
    void addHistory(const uint8_t* data, size_t size);

    // Escape + code, then the coder's last four bytes. After kNewBlock the next
    // block header starts at the following byte.
    bool endBlock(uint32_t code);

    // Low-level steps, for tests and the block switches.
    bool putSymbol(uint8_t symbol);
    bool putLiteral(uint8_t c);
    bool putMatch(uint32_t length, uint32_t distance);  // 32..287, 2..0x1000001
    bool putRun(uint32_t length);                       // 4..259, the last byte again

    int32_t escape() const { return escape_; }
    bool modelExists() const { return model_.exists(); }
    PpmModel& model() { return model_; }

    // Shortest repeats coded as a match or run instead of literals. Above order 10
    // matches are used only for data from before the model's last restart.
    uint32_t matchThreshold;
    uint32_t runThreshold;

    // The largest order <= requested that a block header can express (2..16, 19,
    // 22, ... 64), and its 5-bit header field.
    static uint32_t expressibleOrder(uint32_t requested);
    static uint32_t orderField(uint32_t order);
    // The least frequent byte of the data (the lowest value among equals).
    static uint8_t chooseEscape(const uint8_t* data, size_t size);

private:
    void appendHistory(const uint8_t* data, size_t size);
    void slideHistory();
    uint32_t hashAt(size_t pos) const;
    void insertHash(size_t pos);

    PpmModel model_;
    RangeEncoder coder_;
    int32_t escape_;
    bool inBlock_;

    // Recent bytes of the decoder's window (at most 4 MiB back are usable).
    uint8_t* history_;
    size_t historySize_;
    size_t historyCapacity_;
    size_t hashed_;          // positions below this are in the hash table
    int32_t* hashHeads_;     // last position of each 4-byte hash, -1 when none
    uint32_t restartsSeen_;  // model restarts noticed so far
    size_t restartPos_;      // history position of the last restart noticed
};
