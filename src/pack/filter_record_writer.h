// Filter records as the writer sends them after main symbol 257 (or the PPM escape
// code 3): first byte, length, then the bit-coded fields the reader's addFilter
// takes apart. FilterRecordWriter mirrors the reader's definitions and remembered
// lengths so that a program is sent once per entry run and fields the reader can
// infer are left out.
#pragma once
#include <stdint.h>

#include <vector>

#include "unpack/standard_filters.h"

struct FilterRecordFields {
    uint8_t flags;             // 0x08 user data, 0x10 registers, 0x20 length, 0x40 +258, 0x80 number
    uint32_t numberField;      // with 0x80: filter number + 1, or 0 to drop every definition
    uint32_t offset;           // region start ahead of the decoder's position (258 taken off with 0x40)
    uint32_t regionLength;     // with 0x20
    uint32_t registerMask;     // with 0x10: bit i sends registers[i]
    uint32_t registers[7];
    const uint8_t* code;       // a new definition's bytecode, or null
    uint32_t codeLength;
    const uint8_t* userData;   // with 0x08
    uint32_t userDataLength;
};

// Appends first byte, length and body. False when the body exceeds 65535 bytes.
bool EncodeFilterRecord(const FilterRecordFields& fields, std::vector<uint8_t>& out);

// One region to filter, as the reader will see it.
struct FilterUse {
    StandardFilter kind;     // standard program ...
    const uint8_t* code;     // ... or, with kFilterNone, this bytecode
    uint32_t codeLength;
    uint32_t offset;         // region start minus the window position at the record
    uint32_t regionLength;   // bytes of the region in the window
    uint32_t registerMask;   // registers to send (R0, R1 for the image filter, ...)
    uint32_t registers[7];
};

class FilterRecordWriter {
public:
    FilterRecordWriter() : last_(0), dropReaders_(false) {}
    // Matches the reader's full reset (a non-solid entry).
    void reset();
    // Forgets every definition, and the next record (number field 0) makes the
    // reader drop whatever it had: the numbering then no longer depends on what
    // was sent before. Safe at the start of an entry only: the reader runs every
    // complete region when an entry ends, but a reset drops queued uses.
    void restart();
    // Appends the record bytes for one use. False when it cannot be coded.
    bool write(const FilterUse& use, std::vector<uint8_t>& out);

private:
    std::vector<std::vector<uint8_t>> definitions_;
    std::vector<uint32_t> lengths_;
    std::vector<uint32_t> useCounts_;
    uint32_t last_;
    bool dropReaders_;
};
