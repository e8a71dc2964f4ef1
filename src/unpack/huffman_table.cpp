#include "unpack/huffman_table.h"

#include <string.h>

// Code length of a pattern: the first limit it lies below, 15 when none of the
// first 14 does. The lowest bit is cleared so that a limit clamped to 0xFFFF still
// lies above every pattern.
static inline uint32_t codeLength(const HuffmanTable& table, uint32_t v, uint32_t from) {
    uint32_t len = from;
    while (len < 15 && v >= table.limit[len]) len++;
    return len;
}

static inline uint32_t symbolOf(const HuffmanTable& table, uint32_t v, uint32_t len) {
    uint32_t n = table.firstIndex[len] + ((v - table.limit[len - 1]) >> (16 - len));
    if (n >= table.symbolCount) n = 0;
    return table.symbols[n];
}

uint32_t decodeSlow(const HuffmanTable& table, uint32_t v, uint32_t* length) {
    v &= 0xFFFE;
    uint32_t len = codeLength(table, v, 1);
    *length = len;
    return symbolOf(table, v, len);
}

void buildTable(HuffmanTable& table, const uint8_t* lengths, uint32_t count) {
    if (count > HuffmanTable::kMaxSymbols) count = HuffmanTable::kMaxSymbols;
    uint32_t lengthCount[16];
    memset(lengthCount, 0, sizeof(lengthCount));
    for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;

    memset(table.symbols, 0, sizeof(table.symbols));
    table.limit[0] = 0;
    table.firstIndex[0] = 0;
    uint32_t code = 0;
    for (uint32_t i = 1; i < 16; i++) {
        code = 2 * (code + lengthCount[i]);
        uint32_t limit = code << (15 - i);
        table.limit[i] = limit > 0xFFFF ? 0xFFFF : limit;
        table.firstIndex[i] = table.firstIndex[i - 1] + lengthCount[i - 1];
    }

    uint32_t next[16];
    memcpy(next, table.firstIndex, sizeof(next));
    for (uint32_t s = 0; s < count; s++) {
        uint32_t len = lengths[s] & 15;
        if (len != 0) table.symbols[next[len]++] = (uint16_t)s;
    }
    table.symbolCount = count;

    // Limits up to kQuickBits are multiples of 2^(16 - kQuickBits) (or clamped
    // above every pattern), so whether a code is that short, and which one it is,
    // depends only on the top kQuickBits bits: the patterns of length i are the
    // prefixes from limit[i-1] to limit[i], 2^(kQuickBits - i) per symbol index
    // (indexes past the table fall back to symbols[0], as in decodeSlow).
    const uint32_t quickBits = HuffmanTable::kQuickBits;
    const uint32_t shift = 16 - quickBits;
    const uint32_t all = 1u << quickBits;
    uint32_t p = 0;
    for (uint32_t i = 1; i <= quickBits && p < all; i++) {
        uint32_t end = table.limit[i] >= 0xFFFF ? all : table.limit[i] >> shift;
        uint32_t step = 1u << (quickBits - i);
        for (uint32_t n = table.firstIndex[i]; p < end; n++) {
            uint16_t entry = (uint16_t)(table.symbols[n < count ? n : 0] << 4 | i);
            uint32_t stop = p + step < end ? p + step : end;
            for (; p < stop; p++) table.quick[p] = entry;
        }
    }
    for (; p < all; p++) table.quick[p] = 0;
}
