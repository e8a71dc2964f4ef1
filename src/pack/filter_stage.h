// Filters in front of the LZ encoder: gathers an entry's data in segments, chooses
// filter blocks for each segment, and hands the encoder the plain stretches, a
// filter record before every block and the block's forward-transformed bytes.
// Use it in place of the encoder's own beginEntry/write/endEntry.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/filter_record_writer.h"

class LzEncoder;
class LzSink;

class FilterStage {
public:
    // Data is judged this many bytes at a time (whole entries when smaller).
    static const size_t kSegment = 8u << 20;

    explicit FilterStage(LzEncoder* encoder) : encoder_(encoder), segmentBase_(0), blocks_(0), caseText_(false) {}

    void beginEntry(bool solid, LzSink* sink);
    void write(const uint8_t* data, size_t size);
    void endEntry(bool detachNext = false);
    // LzEncoder's detached entry (pack/lz_encoder.h) with filters: its first
    // record drops the reader's definitions, so their numbering starts afresh.
    void beginDetachedEntry(const uint8_t* history, size_t historySize, LzSink* sink);

    // Appends the bytes the encoder's window receives for an entry's data: the
    // plain bytes with every filtered block in its coded form. Segments are
    // judged alone, so this depends on the data only: the history of a detached
    // entry is the tail of these bytes over the entries before it. firstSegment
    // skips whole leading segments (kSegment bytes each) of a large entry.
    static void AppendWindowBytes(const uint8_t* data, size_t size, bool caseText, std::vector<uint8_t>& out,
                                  size_t firstSegment = 0);

    // Lets prose take the case filter (off by default: with LZ it rarely pays).
    void setCaseText(bool on) { caseText_ = on; }

    // Filtered blocks sent in the current (or last) entry.
    uint64_t filteredBlocks() const { return blocks_; }

private:
    void flushSegment();

    LzEncoder* encoder_;
    FilterRecordWriter records_;
    std::vector<uint8_t> segment_;
    uint64_t segmentBase_;
    uint64_t blocks_;
    bool caseText_;
};
