// Chooses filters for an entry's data and prepares what the LZ encoder sends:
// the forward-transformed bytes of each block and the filter record before them.
//
//   std::vector<FilterBlock> blocks;
//   ChooseFilters(data, size, blocks);            // whole entry, offsets from its start
//   for each block b, when the encoder reaches b.start:
//       std::vector<uint8_t> coded;
//       if (EncodeFilterBlock(b, data + b.start, coded)) {
//           FilterUse use = FilterUseFor(b, coded.size());
//           writer.write(use, record);             // symbol 257, then the record bytes
//           ...encode `coded` instead of the plain bytes...
//       }
//
// The reader runs a block when its window region is complete; its output replaces
// the region in the entry, so `coded` stands in the window in place of the plain bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/filter_record_writer.h"
#include "unpack/standard_filters.h"

struct FilterBlock {
    uint64_t start;        // offset in the entry's plain data
    uint32_t length;       // plain bytes
    StandardFilter kind;
    uint32_t channels;     // delta and audio: byte channels; image: bytes per row
    uint32_t redPos;       // image: index of the first pixel's red byte (0..2)
};

// Blocks in increasing order, not overlapping; parts without a block go unfiltered.
// caseText also lets prose take the case filter: it helps context modelling more
// than LZ, where it mostly costs a little.
void ChooseFilters(const uint8_t* data, size_t size, std::vector<FilterBlock>& blocks, bool caseText = false);

// Forward transform of one block (plain points at its first byte). False when the
// block cannot be coded and must go unfiltered.
bool EncodeFilterBlock(const FilterBlock& block, const uint8_t* plain, std::vector<uint8_t>& coded);

// The record fields for a block whose coded bytes start at the encoder's position.
FilterUse FilterUseFor(const FilterBlock& block, uint32_t codedLength);

// Detectors, exposed for tests.
// Plausible call (and jump) operands per byte in data; jumpsToo also counts E9.
bool LooksLikeX86(const uint8_t* data, size_t size, bool* jumpsToo);
// Byte channels (1..4) whose deltas code this data clearly better, or 0.
uint32_t BestDeltaChannels(const uint8_t* data, size_t size);
// Rough size in bits of data after LZ: greedy 4-byte matches, literals at their
// order-0 entropy. Only compared with itself.
double EstimateLzBits(const uint8_t* data, size_t size);
// Mostly ASCII text with enough capitals for the case filter to pay.
bool LooksLikeCaseText(const uint8_t* data, size_t size);
