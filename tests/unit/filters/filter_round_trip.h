// The writer's whole filter path read back as the decoder reads it: the chosen
// blocks in their coded form, each after its record, and the unfiltered gaps go
// into a window that the reader's filter queue flushes. Shared by the unit tests
// and the fuzz target.
#pragma once
#include <stdint.h>

#include <vector>

#include "pack/filter_detect.h"
#include "pack/filter_record_writer.h"
#include "unpack/filter_queue.h"

// False when the writer makes a record the reader refuses; `out` gets what the
// reader flushed, which must be `plain`.
inline bool FilterRoundTrip(const std::vector<uint8_t>& plain, bool caseText, std::vector<uint8_t>& out,
                            size_t* filteredBlocks) {
    std::vector<FilterBlock> blocks;
    ChooseFilters(plain.data(), plain.size(), blocks, caseText);
    struct Reader {
        std::vector<uint8_t> window = std::vector<uint8_t>(0x400000);
        std::vector<uint8_t>* out;
        static void writeWindow(void* c, uint32_t from, uint32_t to) {
            Reader* r = (Reader*)c;
            if (to < from) {
                r->out->insert(r->out->end(), r->window.begin() + from, r->window.end());
                from = 0;
            }
            r->out->insert(r->out->end(), r->window.begin() + from, r->window.begin() + to);
        }
        static void writeFiltered(void* c, const uint8_t* d, uint32_t n) {
            ((Reader*)c)->out->insert(((Reader*)c)->out->end(), d, d + n);
        }
        static uint64_t written(void* c) { return ((Reader*)c)->out->size(); }
    } reader;
    out.clear();
    reader.out = &out;
    FilterQueue queue;
    FilterRecordWriter writer;
    FilterSink sink{&reader, Reader::writeWindow, Reader::writeFiltered, Reader::written};
    uint32_t outPos = 0, flushedPos = 0;
    auto put = [&](const uint8_t* d, size_t n) {
        for (size_t i = 0; i < n; i++) {
            reader.window[outPos] = d[i];
            outPos = (outPos + 1) & kFilterWindowMask;
            if (((flushedPos - outPos) & kFilterWindowMask) < 260 && flushedPos != outPos)
                flushedPos = queue.flushWindow(reader.window.data(), flushedPos, outPos, sink);
        }
    };
    uint64_t pos = 0;
    *filteredBlocks = 0;
    for (const FilterBlock& b : blocks) {
        if (b.start < pos || b.start + b.length > plain.size())
            return false;  // blocks out of order or beyond the data
        put(plain.data() + pos, b.start - pos);
        std::vector<uint8_t> coded;
        if (EncodeFilterBlock(b, plain.data() + b.start, coded)) {
            std::vector<uint8_t> record;
            if (!writer.write(FilterUseFor(b, (uint32_t)coded.size()), record))
                return false;
            size_t header = (record[0] & 7) == 6 ? 2 : (record[0] & 7) == 7 ? 3 : 1;
            if (!queue.addFilter(record[0], record.data() + header, (uint32_t)(record.size() - header), outPos,
                                 flushedPos))
                return false;
            put(coded.data(), coded.size());
            (*filteredBlocks)++;
        } else {
            put(plain.data() + b.start, b.length);
        }
        pos = b.start + b.length;
    }
    put(plain.data() + pos, plain.size() - pos);
    queue.flushWindow(reader.window.data(), flushedPos, outPos, sink);
    return true;
}
