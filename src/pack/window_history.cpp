#include "pack/window_history.h"

#include "pack/filter_record_writer.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"

uint64_t WindowHistory::NeededFrom(uint64_t entrySize) {
    // Filtered blocks keep their length or grow (case escapes), so the last 4 MiB
    // of window bytes come from at most the last 4 MiB of the entry.
    if (entrySize <= LzEncoder::kWindowSize)
        return 0;
    return (entrySize - LzEncoder::kWindowSize) / FilterStage::kSegment * FilterStage::kSegment;
}

void WindowHistory::addEntry(const uint8_t* data, uint64_t from, uint64_t entrySize) {
    // The numbering is not needed; records of the standard programs always fit, so
    // it does not change which blocks go filtered.
    FilterRecordWriter numbering;
    addSegments(data, from, entrySize - from, numbering);
}

void WindowHistory::addSegments(const uint8_t* data, uint64_t offset, uint64_t size, FilterRecordWriter& numbering) {
    for (uint64_t done = 0; done < size; done += FilterStage::kSegment) {
        size_t n = (size_t)(size - done < FilterStage::kSegment ? size - done : FilterStage::kSegment);
        FilterStage::FollowSegment(data + done, n, offset + done, caseText_, numbering, &bytes_);
        if (bytes_.size() > 2 * (size_t)LzEncoder::kWindowSize)
            bytes_.erase(bytes_.begin(), bytes_.end() - LzEncoder::kWindowSize);
    }
}

size_t WindowHistory::size() const {
    return bytes_.size() < LzEncoder::kWindowSize ? bytes_.size() : (size_t)LzEncoder::kWindowSize;
}
