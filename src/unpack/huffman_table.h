// Canonical Huffman decoding. Codes are described only by their lengths; shorter
// codes take the numerically smaller patterns, equal lengths go by symbol value.
// Incomplete and over-full length sets never fail: patterns without a code decode
// to symbols[0].
#pragma once
#include <stdint.h>

#include "unpack/bit_reader.h"

struct HuffmanTable {
    static const uint32_t kMaxSymbols = 299;
    // Patterns whose code is at most this long resolve with one lookup.
    static const uint32_t kQuickBits = 10;

    uint32_t symbolCount;
    uint32_t limit[16];       // first left-aligned 16-bit pattern longer than i bits
    uint32_t firstIndex[16];  // index in symbols of the first code of length i
    uint16_t symbols[kMaxSymbols];
    // By the top kQuickBits of the pattern: symbol << 4 | code length, or 0 when the
    // code is longer and the limits must be searched.
    uint16_t quick[1u << kQuickBits];
};

// lengths[i] is the code length of symbol i (0..15, 0 = no code); count <= 299.
void buildTable(HuffmanTable& table, const uint8_t* lengths, uint32_t count);

// The long-code path of readSymbol: consumes the code of `v` (16 bits, MSB first)
// and returns its symbol.
uint32_t decodeSlow(const HuffmanTable& table, uint32_t v, uint32_t* length);

// Symbol of the code at the front of the 16-bit pattern v; *length gets its length.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline uint32_t decodeSymbol(const HuffmanTable& table, uint32_t v, uint32_t* length) {
    uint32_t entry = table.quick[v >> (16 - HuffmanTable::kQuickBits)];
    if (entry != 0) {
        *length = entry & 15;
        return entry >> 4;
    }
    return decodeSlow(table, v, length);
}

inline uint32_t readSymbol(const HuffmanTable& table, BitReader& reader) {
    uint32_t v = reader.peek16();
    uint32_t entry = table.quick[v >> (16 - HuffmanTable::kQuickBits)];
    if (entry != 0) {
        reader.skip(entry & 15);
        return entry >> 4;
    }
    uint32_t length;
    uint32_t symbol = decodeSlow(table, v, &length);
    reader.skip(length);
    return symbol;
}
