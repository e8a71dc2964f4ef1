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

    // One large entry cut at multiples of kSegment from its start into pieces
    // packed apart, their packed bytes concatenated (pack/lz_encoder.h):
    //   piece 0:  beginEntry or beginDetachedEntry as usual, write, endPiece()
    //   piece k:  beginPiece(cut, history, size, numbering, sink), write, then
    //             endPiece(), or endEntry(detachNext) for the last piece
    // cut: the piece's offset in the entry. history: the window bytes before the
    // cut (FollowSegment's window bytes of the segment before it). numbering: the
    // filter record writer at the cut: NumberingAtStart, then FollowSegment over
    // every segment before the cut, in order. Only entries that start a group
    // (not solid, or detached) can be cut: the numbering of an ordinary solid
    // entry depends on the entries before it.
    void beginPiece(uint64_t cut, const uint8_t* history, size_t historySize, const FilterRecordWriter& numbering,
                    LzSink* sink);
    void endPiece();
    static FilterRecordWriter NumberingAtStart(bool detached);
    // Follows one segment of an entry as its piece sends it: numbering takes in
    // its records, and window (when not null) gets the bytes it leaves in the
    // window. offset: the segment's offset in the entry.
    static void FollowSegment(const uint8_t* data, size_t size, uint64_t offset, bool caseText,
                              FilterRecordWriter& numbering, std::vector<uint8_t>* window);

    // Appends the bytes the encoder's window receives for an entry's data: the
    // plain bytes with every filtered block in its coded form. Segments are
    // judged alone, so this depends on the data only: the history of a detached
    // entry is the tail of these bytes over the entries before it (WindowHistory
    // keeps it, pack/window_history.h). firstSegment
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
