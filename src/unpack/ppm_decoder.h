// Decoding side of the PPM blocks: the block header and one byte per call.
#pragma once
#include <stdint.h>

#include "unpack/ppm_model.h"
#include "unpack/range_decoder.h"

class PpmdDecoder {
public:
    PpmdDecoder();
    PpmdDecoder(const PpmdDecoder&) = delete;
    PpmdDecoder& operator=(const PpmdDecoder&) = delete;

    // Reads a PPM block header from `input`; the first byte is the one holding the
    // block's top flag bit. Flag 0x20 starts a fresh model (memory size in the next
    // byte), 0x40 brings a new escape byte, the low five bits give the order. Without
    // 0x20 the model goes on and only the coder starts afresh. False when there is
    // no model to go on with, or the order field asks for order 1 (which also frees
    // the model's memory).
    bool readBlockHeader(PpmByteInput input, int32_t& escape);
    // The next byte, or -1 when the data or the model is broken.
    int decodeChar();
    // Bytes in a row into `out` until `escape` is decoded (returned, not stored),
    // `max` bytes are stored, or *watch passes watchLimit (the caller's input
    // position, checked after each byte): then kRunStopped. -1 on an error.
    // `stored` tells how many bytes were stored.
    static const int kRunStopped = -2;
    int decodeRun(uint8_t* out, uint32_t max, int32_t escape, const int32_t* watch, int32_t watchLimit,
                  uint32_t& stored);
    void release() { model_.release(); }

    PpmModel& model() { return model_; }
    RangeDecoder& coder() { return coder_; }

private:
    PpmModel model_;
    RangeDecoder coder_;
};

// Orders that a header can express: 2..16, then 19, 22, ... 64 (field 16..31).
uint32_t PpmOrderOfField(uint32_t field);
