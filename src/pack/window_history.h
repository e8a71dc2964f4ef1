// The bytes a solid run leaves in the decoder's window, followed entry by entry:
// the history a detached entry or a group of a cut run starts from
// (pack/lz_encoder.h). Only the last 4 MiB count, with filtered blocks in their
// coded form, so only the tail of each entry needs to be read.
//
//   WindowHistory history;
//   for each compressed entry of the run, in order:
//       if it starts a group: stage.beginDetachedEntry(history.data(), history.size(), &sink)
//       from = WindowHistory::NeededFrom(entrySize);
//       history.addEntry(bytes of the entry from `from` on, from, entrySize);
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

class FilterRecordWriter;

class WindowHistory {
public:
    // caseText: as set on the FilterStage that packs the run.
    explicit WindowHistory(bool caseText = false) : caseText_(caseText) {}

    // Where addEntry needs an entry's bytes from: the start of the filter segment
    // that holds its last 4 MiB.
    static uint64_t NeededFrom(uint64_t entrySize);

    // Takes in one compressed entry of entrySize bytes; data holds its bytes from
    // `from` (a multiple of FilterStage::kSegment, at most NeededFrom) to the end.
    void addEntry(const uint8_t* data, uint64_t from, uint64_t entrySize);
    // Takes in size bytes of an entry cut into pieces, from offset (a multiple of
    // FilterStage::kSegment) on, segment by segment, moving the piece numbering on
    // as FilterStage::FollowSegment does.
    void addSegments(const uint8_t* data, uint64_t offset, uint64_t size, FilterRecordWriter& numbering);

    // The window bytes so far, at most the last 4 MiB.
    const uint8_t* data() const { return bytes_.data() + (bytes_.size() - size()); }
    size_t size() const;
    void clear() { bytes_.clear(); }

private:
    std::vector<uint8_t> bytes_;  // trimmed to the window now and then, not every time
    bool caseText_;
};
