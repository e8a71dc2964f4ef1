// Filter records from the packed stream, the definitions they create, and the queue
// of pending uses that the window flush runs in stream order.
//
// The LZ decoder owns one FilterQueue. Main symbol 257 (LZ) and escape code 3 (PPM)
// call readFilterRecord; flushWindow replaces the decoder's plain window write and
// runs every queued use whose region is fully decoded.
#pragma once
#include <stdint.h>

#include "unpack/filter_program.h"
#include "unpack/filter_vm.h"

// Next byte of a record (0..255), or -1 when the input failed.
typedef int (*FilterByteSource)(void* context);

// How flushWindow hands bytes on; the decoder keeps the counting.
struct FilterSink {
    void* context;
    // Window bytes [from, to) through the decoder's clipped output (to < from wraps).
    void (*writeWindow)(void* context, uint32_t from, uint32_t to);
    // A filter's output block, unclipped; the decoder adds size to its written count.
    void (*writeFiltered)(void* context, const uint8_t* data, uint32_t size);
    // Bytes handed on for the current entry so far.
    uint64_t (*writtenSize)(void* context);
};

static const uint32_t kFilterWindowMask = 0x3FFFFF;
// Uses waiting at once. A writer has a few; a stream that piles up more is damaged
// and would only cost memory and time (each use may carry 8 KiB of program data).
static const uint32_t kMaxPendingFilters = 8192;
static const uint32_t kFilterRecordCopyLimit = 32768;

// Value coding used by records and bytecode: 2 selector bits, then 4, 8, 16 or 32 bits.
class FilterBits {
public:
    FilterBits(const uint8_t* data, uint32_t length) : data_(data), length_(length), bitPos_(0), overrun_(false) {}
    uint32_t peek16() const;
    void skip(uint32_t n);
    uint32_t getBits(uint32_t n) { uint32_t v = peek16() >> (16 - n); skip(n); return v; }
    uint32_t bytePos() const { return bitPos_ >> 3; }
    // True once more bits were consumed than the data holds.
    bool overrun() const { return overrun_; }

private:
    const uint8_t* data_;
    uint32_t length_;
    uint32_t bitPos_;
    bool overrun_;
};
uint32_t ReadVmNumber(FilterBits& bits);

// Parses bytecode into program.instructions and program.programData. A bytecode
// whose first byte is not the XOR of the others becomes a program that only
// returns. False when the code runs past its end (the program then only returns).
bool ParseFilterProgram(FilterProgram& program, const uint8_t* code, uint32_t codeLength);

// Instruction index of a jump operand d found at instruction `index`.
uint32_t DecodeJumpTarget(uint32_t index, uint32_t d);

class FilterQueue {
public:
    FilterQueue();
    ~FilterQueue();
    FilterQueue(const FilterQueue&) = delete;
    FilterQueue& operator=(const FilterQueue&) = delete;

    // Reads firstByte, the length and the record through `next`, then addFilter.
    bool readFilterRecord(FilterByteSource next, void* context, uint32_t outPos, uint32_t flushedPos);
    // Turns one record into a queued use. outPos and flushedPos are the decoder's
    // window positions at the time of the record.
    bool addFilter(uint8_t firstByte, const uint8_t* record, uint32_t recordLength,
                   uint32_t outPos, uint32_t flushedPos);
    // Drops every definition, pending use and remembered length.
    void resetFilters();

    // Writes window[flushedPos, outPos) through sink, running the pending uses whose
    // regions are complete. Returns the new flushed position: outPos, or the start of
    // a region that still waits for data.
    uint32_t flushWindow(const uint8_t* window, uint32_t flushedPos, uint32_t outPos, const FilterSink& sink);

    bool hasPending() const;

    // Read access for tests and tools.
    uint32_t definitionCount() const { return definitionCount_; }
    uint32_t pendingSlotCount() const { return pendingCount_; }
    FilterEntry* pendingSlot(uint32_t i) const { return pending_[i]; }
    FilterEntry* definition(uint32_t i) const { return definitions_[i]; }
    uint32_t lastFilterNumber() const { return lastFilterNumber_; }
    uint32_t rememberedLength(uint32_t number) const { return number < lengthCount_ ? lengths_[number] : 0; }
    FilterVm& vm() { return vm_; }

private:
    void appendDefinition(FilterEntry* entry);
    uint32_t queueUse(FilterEntry* use);
    void dropPending(uint32_t slot);

    FilterEntry** definitions_;
    uint32_t definitionCount_, definitionCapacity_;
    FilterEntry** pending_;
    uint32_t pendingCount_, pendingCapacity_;
    uint32_t pendingUsed_;  // occupied slots
    uint32_t* lengths_;
    uint32_t lengthCount_, lengthCapacity_;
    uint32_t lastFilterNumber_;
    FilterVm vm_;
};
