// Decoder of unpack versions 29 and 36: LZ77 with canonical Huffman codes over a
// 4 MiB window, PPM-coded blocks, and filter records that post-process window
// regions before they are written. Packed bytes come only from UnpackIo::readPacked
// and unpacked bytes leave only through UnpackIo::writeUnpacked. Damaged data is
// not reported here: the decoder stops, writes what it has, and the caller's CRC
// check decides. Whatever the input, it never reads or writes outside its window,
// input buffer or filter memory.
#pragma once
#include <stdint.h>

#include "unpack/bit_reader.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_tables.h"

class UnpackIo;
class PpmdDecoder;
struct FilterEntry;
class FilterQueue;

class LzDecoder {
public:
    static const uint32_t kWindowSize = kLzWindowSize;
    static const uint32_t kWindowMask = kWindowSize - 1;
    // Room behind the window end for match copies in 16-byte steps.
    static const uint32_t kWindowSlack = 32;
    // Free space kept ahead of the output: one symbol adds at most this much.
    static const uint32_t kFlushMargin = kLongestMatch;

    // Allocates the window (zeroed) and the input buffer; out of memory is fatal.
    explicit LzDecoder(UnpackIo& io);
    ~LzDecoder();
    LzDecoder(const LzDecoder&) = delete;
    LzDecoder& operator=(const LzDecoder&) = delete;

    // Decodes one entry. Other versions than 29 and 36 produce nothing. `solid`
    // continues the previous entry's window, tables, distances, filters and model.
    void decodeFile(uint32_t unpackVersion, bool solid);

    // The entry's unpacked size; set before each decodeFile.
    uint64_t expectedSize;

private:
    enum BlockMode { kBlockLz, kBlockPpm };

    // First, as they always were: small offsets make short instructions.
    // Bytes handed on for this entry (window bytes counted in full even when
    // clipped at expectedSize).
    uint64_t writtenSize_;
    // Escape byte of PPM blocks; a PPM block header may change it.
    int32_t ppmEscape_;
    uint32_t recentDistances_[kRecentDistances];
    uint32_t repeatDistance_;
    uint32_t repeatLength_;
    uint32_t previousLowBits_;
    int32_t lowBitsRepeat_;
    bool tablesValid_;
    BlockMode blockMode_;

    // Callbacks of the filter queue and the PPM coder; the context is the decoder.
    static uint32_t nextPpmInputByte(void* context);
    static int nextRecordByte(void* context);
    static void writeWindowSink(void* context, uint32_t from, uint32_t to);
    static void writeFilteredSink(void* context, const uint8_t* data, uint32_t size);
    static uint64_t writtenSizeSink(void* context);

    // The next packed byte for the PPM coder, read at the reader's byte position
    // (refilling near the buffer end). Past the buffer it returns 0 and stays put.
    uint32_t nextInputByte();
    // A PPM match (escape codes 4 and 5). Lengths up to 287 exceed kFlushMargin, so
    // the window is flushed first when the match is longer than the free space.
    void copyPpmMatch(uint32_t length, uint32_t distance);
    // Literal from the PPM coder.
    void putByte(uint8_t c) {
        window_[outPos_] = c;
        outPos_ = (outPos_ + 1) & kWindowMask;
    }
    // Reads LZ tables or, with the top bit set, a PPM block header.
    bool readCodeTables();
    // Filter record from the bit stream (fromPpm false) or the PPM coder.
    bool readFilterRecord(bool fromPpm);
    // One 8-bit value of a record in the bit stream; -1 when the input is exhausted.
    int nextRecordBit8();
    // Window bytes [from, to) (to < from wraps) through the clipped output.
    void writeWindowRange(uint32_t from, uint32_t to);

    void resetForFile(bool solid);
    // One pass of the symbol loop; false when it ended past expectedSize (no flush).
    bool decodeLoop();
    // PPM blocks (lz_ppm_step.cpp).
    bool readPpmBlockHeader();
    bool decodePpmStep();
    void releasePpm();
    bool readBlockEnd();
    bool refillInput();
    void copyMatch(uint32_t length, uint32_t distance);
    void flushWindow();
    void writeOutput(const uint8_t* data, uint32_t size);

    // Filter queue (lz_filters.cpp), created by the first record.
    FilterQueue& filterQueue();
    bool readPpmFilterRecord();
    void resetFilters();
    void releaseFilters();

    UnpackIo& io_;
    BitReader reader_;
    int32_t inputEnd_;
    int32_t inputBorder_;
    uint8_t* window_;
    uint32_t outPos_;
    uint32_t flushedPos_;

    HuffmanTable mainTable_;
    HuffmanTable distanceTable_;
    HuffmanTable lowDistanceTable_;
    HuffmanTable repeatLengthTable_;
    HuffmanTable preTable_;
    uint8_t previousLengths_[kTableSetSymbols];

    PpmdDecoder* ppm_;  // created by the first PPM block header
    FilterQueue* filters_;
};
