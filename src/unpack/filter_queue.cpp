/*
 * Turns filter records from the packed stream into parsed definitions and queued uses, then runs
 * those uses as the decoder flushes its window. readFilterRecord frames a record and passes it to
 * addFilter. addFilter decodes, through FilterBits, the filter number, region, registers, bytecode
 * (only for a new number) and user data. Definitions sit in definitions_ indexed by filter number,
 * with lengths_ alongside holding each number's last region length. Uses wait in pending_ slots in
 * stream order. flushWindow copies each fully decoded region into the FilterVm, runs it, chains
 * uses stacked on the same output and hands results to the FilterSink.
 */
#include "unpack/filter_queue.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "unpack/standard_filters.h"

// ---------------------------------------------------------------------------
// Bit input over a record or bytecode. Bits past the end read as zero and mark the
// reader as overrun: a field that does not fit makes the whole record fail.

uint32_t FilterBits::peek16() const {
    // Three bytes from the current byte cover 16 bits at any bit offset 0..7; bytes past length_
    // count as zero. Example: at bitPos_ 3 the 24 bits are shifted right by 5, leaving the 16 that
    // start at bit 3.
    uint32_t pos = bitPos_ >> 3;
    uint32_t v = 0;
    for (uint32_t i = 0; i < 3; i++)
        v = (v << 8) | (pos + i < length_ ? data_[pos + i] : 0u);
    return (v >> (8 - (bitPos_ & 7))) & 0xFFFF;
}

void FilterBits::skip(uint32_t n) {
    bitPos_ += n;
    // Clamping bitPos_ to the end keeps bytePos() within the data after an overrun.
    if (bitPos_ > length_ * 8) {
        overrun_ = true;
        bitPos_ = length_ * 8;
    }
}

// The top two bits pick the width. 00 gives 4 bits (6 consumed). 01 gives 8 bits (10 consumed),
// or, when the next 4 bits are zero, an 8-bit value with the upper 24 bits set (14 consumed). 10
// gives 16 bits and 11 gives 32 bits, high half first. Example: peek 0x2C00 has selector 00 and
// returns (0x2C00 >> 10) & 0xF = 11.
uint32_t ReadVmNumber(FilterBits& bits) {
    uint32_t v = bits.peek16();
    switch (v & 0xC000) {
    case 0x0000:
        bits.skip(6);
        return (v >> 10) & 0xF;
    case 0x4000:
        if ((v & 0x3C00) == 0) {
            bits.skip(14);
            return 0xFFFFFF00u | ((v >> 2) & 0xFF);
        }
        bits.skip(10);
        return (v >> 6) & 0xFF;
    case 0x8000: {
        bits.skip(2);
        uint32_t r = bits.peek16();
        bits.skip(16);
        return r;
    }
    default: {
        bits.skip(2);
        uint32_t r = bits.peek16() << 16;
        bits.skip(16);
        r |= bits.peek16();
        bits.skip(16);
        return r;
    }
    }
}

// Values of 256 and up are absolute indices d - 256. 0..7 jump forward 0..7, 8..15 jump back 8..1,
// 16..135 jump forward 8..127, and 136..255 jump back 128..9. Example: index 10 with d 12 gives 10
// + 12 - 16 = 6. A result below zero wraps to a large index, which execute treats as the end of
// the program.
uint32_t DecodeJumpTarget(uint32_t index, uint32_t d) {
    if (d >= 256)
        return d - 256;
    if (d < 8)
        return index + d;
    if (d < 16)
        return index + d - 16;
    if (d < 136)
        return index + d - 8;
    return index + d - 264;
}

// A set top bit means a register in the next 3 bits (4 bits used). 00 means an immediate: 8 bits
// in byte mode, otherwise a VM number. Any other prefix means memory. If bit 13 is clear, the base
// is a register with no displacement (6 bits). If bit 12 is clear, a register plus a displacement
// follows (7 bits). Otherwise an absolute displacement follows (4 bits).
static void ParseOperand(FilterBits& bits, bool byteMode, VmOperand& op) {
    uint32_t v = bits.peek16();
    op.displacement = 0;
    if (v & 0x8000) {
        op.kind = kVmOperandRegister;
        op.reg = (uint8_t)((v >> 12) & 7);
        op.value = op.reg;
        bits.skip(4);
    } else if ((v & 0xC000) == 0) {
        op.kind = kVmOperandImmediate;
        if (byteMode) {
            op.value = (v >> 6) & 0xFF;
            bits.skip(10);
        } else {
            bits.skip(2);
            op.value = ReadVmNumber(bits);
        }
    } else {
        op.kind = kVmOperandMemory;
        op.value = 0;
        if ((v & 0x2000) == 0) {
            op.reg = (uint8_t)((v >> 10) & 7);
            bits.skip(6);
        } else if ((v & 0x1000) == 0) {
            op.reg = (uint8_t)((v >> 9) & 7);
            bits.skip(7);
            op.displacement = ReadVmNumber(bits);
        } else {
            op.reg = kVmNoBase;
            bits.skip(4);
            op.displacement = ReadVmNumber(bits);
        }
    }
}

// Zeroing gives unused operands kind kVmOperandNone, which execute resolves to the operand's own
// zero value field.
static VmInstruction MakeInstruction(uint32_t opcode) {
    VmInstruction ins;
    memset(&ins, 0, sizeof(ins));
    ins.opcode = opcode;
    ins.op1.reg = ins.op2.reg = kVmNoBase;
    return ins;
}

// A checksum match leads either to one native instruction for a recognized standard program, or to
// an optional data block followed by decoded instructions. A RET is always appended last, so even
// an empty or rejected program has one instruction.
bool ParseFilterProgram(FilterProgram& program, const uint8_t* code, uint32_t codeLength) {
    FilterCode& list = program.instructions;
    // Length is reset rather than freed, so addFilter's empty-code call makes a one-RET program
    // that the later real parse overwrites in the same buffer.
    list.length = 0;
    // Reads are capped at kFilterRecordCopyLimit bytes, while the checksum below still covers all
    // codeLength bytes.
    uint32_t readable = codeLength < kFilterRecordCopyLimit ? codeLength : kFilterRecordCopyLimit;
    FilterBits bits(code, readable);

    uint8_t x = 0;
    // Byte 0 must equal the XOR of bytes 1..n-1; the skip of 8 then steps over byte 0.
    for (uint32_t i = 1; i < codeLength; i++)
        x ^= code[i];
    bits.skip(8);
    bool ok = true;

    if (codeLength != 0 && code[0] == x) {
        StandardFilter kind = RecognizeStandardProgram(code, codeLength);
        if (kind != kFilterNone) {
            VmInstruction native = MakeInstruction(kVmNative);
            native.op1.value = kind;
            FilterCodeAppend(list, native);
        } else {
            uint32_t v = bits.peek16();
            bits.skip(1);
            // A set first bit announces a data block whose byte count is stored as count - 1.
            if (v & 0x8000) {
                uint32_t n = ReadVmNumber(bits) + 1;
                // The copy stops early at the end of the code or on overrun, so the block may be
                // shorter than announced.
                for (uint32_t i = 0; i < n && bits.bytePos() < codeLength && !bits.overrun(); i++) {
                    uint32_t at = program.programData.length;
                    FilterBytesResize(program.programData, at + 1);
                    program.programData.data[at] = (uint8_t)bits.getBits(8);
                }
            }
            while (!bits.overrun() && bits.bytePos() < codeLength) {
                uint32_t w = bits.peek16();
                uint32_t opcode;
                // A clear top bit gives a 3-bit opcode 0..7 in 4 bits. Otherwise a 6-bit field
                // 32..63 minus 24 gives 8..39 in 6 bits, so NATIVE (40) cannot come from bytecode.
                if ((w & 0x8000) == 0) {
                    opcode = w >> 12;
                    bits.skip(4);
                } else {
                    opcode = (w >> 10) - 24;
                    bits.skip(6);
                }
                VmInstruction ins = MakeInstruction(opcode);
                uint8_t flags = kVmOpcodeFlags[opcode];
                if (flags & kVmHasByteMode) {
                    ins.byteMode = (bits.peek16() & 0x8000) != 0;
                    bits.skip(1);
                }
                uint32_t operands = flags & kVmOperandMask;
                if (operands >= 1)
                    ParseOperand(bits, ins.byteMode, ins.op1);
                if (operands == 2)
                    ParseOperand(bits, ins.byteMode, ins.op2);
                // Only immediate targets are turned into indices here; a register or memory target
                // is used as an index at run time.
                if (operands == 1 && (flags & kVmCodeTarget) && ins.op1.kind == kVmOperandImmediate)
                    ins.op1.value = DecodeJumpTarget(list.length, ins.op1.value);
                FilterCodeAppend(list, ins);
            }
            if (bits.overrun()) {
                // Bytecode cut off inside an instruction: nothing of it runs.
                list.length = 0;
                ok = false;
            }
        }
    }
    // Appended after a failure too, so a rejected program is exactly one RET.
    FilterCodeAppend(list, MakeInstruction(kVmRet));
    return ok;
}

// ---------------------------------------------------------------------------

FilterQueue::FilterQueue()
    : definitions_(nullptr), definitionCount_(0), definitionCapacity_(0),
      pending_(nullptr), pendingCount_(0), pendingCapacity_(0), pendingUsed_(0),
      lengths_(nullptr), lengthCount_(0), lengthCapacity_(0), lastFilterNumber_(0) {}

FilterQueue::~FilterQueue() {
    // Entries are deleted before the pointer arrays that hold them are freed.
    resetFilters();
    free(definitions_);
    free(pending_);
    free(lengths_);
}

// Sets count to the new size; callers fill the new last slot themselves.
template <typename T>
static void GrowList(T*& data, uint32_t& count, uint32_t& capacity, uint32_t add) {
    uint32_t needed = count + add;
    if (needed > capacity) {
        uint32_t grown = capacity + capacity / 4 + 32;
        if (grown < needed)
            grown = needed;
        T* p = (T*)realloc(data, (size_t)grown * sizeof(T));
        if (p == nullptr)
            ReportOutOfMemory();
        data = p;
        capacity = grown;
    }
    count = needed;
}

// Arrays keep their capacity; only the entries are freed and the counts cleared.
void FilterQueue::resetFilters() {
    for (uint32_t i = 0; i < definitionCount_; i++)
        DeleteFilterEntry(definitions_[i]);
    for (uint32_t i = 0; i < pendingCount_; i++)
        DeleteFilterEntry(pending_[i]);
    definitionCount_ = pendingCount_ = lengthCount_ = 0;
    pendingUsed_ = 0;
    lastFilterNumber_ = 0;
}

bool FilterQueue::hasPending() const {
    // Counts occupied slots rather than pendingCount_, because dropped uses leave null holes.
    return pendingUsed_ != 0;
}

// lengths_ grows with definitions_ so every defined number has a remembered length, starting at 0.
void FilterQueue::appendDefinition(FilterEntry* entry) {
    GrowList(definitions_, definitionCount_, definitionCapacity_, 1);
    definitions_[definitionCount_ - 1] = entry;
    GrowList(lengths_, lengthCount_, lengthCapacity_, 1);
    lengths_[lengthCount_ - 1] = 0;
}

uint32_t FilterQueue::queueUse(FilterEntry* use) {
    // Close the gaps so the waiting uses keep their order, then take the first free slot.
    uint32_t empty = 0;
    // Example: slots [A, null, B, null] compact to [A, B, null, null] with empty 2, and the new
    // use goes into slot 4 - 2 = 2.
    for (uint32_t i = 0; i < pendingCount_; i++) {
        if (pending_[i] == nullptr) {
            empty++;
        } else if (empty != 0) {
            pending_[i - empty] = pending_[i];
            pending_[i] = nullptr;
        }
    }
    if (empty == 0) {
        GrowList(pending_, pendingCount_, pendingCapacity_, 1);
        empty = 1;
    }
    uint32_t slot = pendingCount_ - empty;
    pending_[slot] = use;
    pendingUsed_++;
    return slot;
}

void FilterQueue::dropPending(uint32_t slot) {
    // The counter drops only for an occupied slot, and a null slot passes through
    // DeleteFilterEntry as a no-op, so dropping a slot twice changes nothing.
    if (pending_[slot] != nullptr)
        pendingUsed_--;
    DeleteFilterEntry(pending_[slot]);
    pending_[slot] = nullptr;
}

// Byte-by-byte stores give little-endian order whatever the host order.
static void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

bool FilterQueue::addFilter(uint8_t firstByte, const uint8_t* record, uint32_t recordLength,
                            uint32_t outPos, uint32_t flushedPos) {
    // The use is queued before the rest of the record is read. If the record fails later, that use
    // stays queued with an empty globalBlock, which flushWindow drops without running.
    if (pendingUsed_ >= kMaxPendingFilters)
        return false;
    FilterBits bits(record, recordLength < kFilterRecordCopyLimit ? recordLength : kFilterRecordCopyLimit);
    vm_.ensureMemory();

    uint32_t number = lastFilterNumber_;
    // Flag 0x80 means a number follows: 0 resets all filters and starts over at 0, and n names
    // filter n - 1. Without the flag the last number is reused.
    if (firstByte & 0x80) {
        uint32_t n = ReadVmNumber(bits);
        if (bits.overrun())
            return false;
        if (n == 0) {
            resetFilters();
            number = 0;
        } else {
            number = n - 1;
        }
    }
    // The number must name an existing definition or exactly the next new one.
    if (number > definitionCount_ || number > lengthCount_)
        return false;

    lastFilterNumber_ = number;
    bool isNew = number == definitionCount_;
    FilterEntry* definition;
    if (isNew) {
        definition = NewFilterEntry();
        // Until its code has been read the definition only returns.
        ParseFilterProgram(definition->program, nullptr, 0);
        appendDefinition(definition);
    } else {
        definition = definitions_[number];
        // A new definition keeps useCount 0 from calloc, so its first use passes 0 and each repeat
        // raises it by one.
        definition->useCount++;
    }

    FilterEntry* use = NewFilterEntry();
    queueUse(use);
    use->useCount = definition->useCount;

    uint32_t offset = ReadVmNumber(bits);
    if (firstByte & 0x40)
        offset += 258;
    // Example: outPos 0x3FFFF0 with offset 0x20 gives start 0x10, past the window's wrap.
    use->regionStart = (outPos + offset) & kFilterWindowMask;
    if (firstByte & 0x20)
        use->regionLength = ReadVmNumber(bits);
    else
        use->regionLength = number < lengthCount_ ? lengths_[number] : 0;
    // Example: outPos 100 and flushedPos 50 give a threshold of 0x3FFFCE; an offset that large
    // puts the start back at 50, inside the span the next flush treats as decoded. Such a use is
    // marked to be passed over once.
    use->deferred = flushedPos != outPos && offset >= ((flushedPos - outPos) & kFilterWindowMask);
    // Stored even when given explicitly, so later uses of this number without flag 0x20 reuse it.
    lengths_[number] = use->regionLength;

    uint32_t* regs = use->program.initialRegisters;
    memset(regs, 0, sizeof(use->program.initialRegisters));
    // R3, R4 and R5 default to the global address, region length and use count. Flag 0x10 adds a
    // 7-bit mask whose bit i replaces R[i] with a number from the record.
    regs[3] = kVmGlobalAddress;
    regs[4] = use->regionLength;
    regs[5] = use->useCount;
    if (firstByte & 0x10) {
        uint32_t mask = bits.peek16() >> 9;
        bits.skip(7);
        for (uint32_t i = 0; i < 7; i++)
            if (mask & (1u << i))
                regs[i] = ReadVmNumber(bits);
    }
    if (bits.overrun())
        return false;

    if (isNew) {
        // Only the record that creates a number carries bytecode, of 1..0xFFFF bytes.
        uint32_t codeLength = ReadVmNumber(bits);
        if (bits.overrun() || codeLength == 0 || codeLength >= 0x10000)
            return false;
        uint8_t* code = (uint8_t*)malloc(codeLength);
        if (code == nullptr)
            ReportOutOfMemory();
        for (uint32_t i = 0; i < codeLength; i++)
            code[i] = (uint8_t)bits.getBits(8);
        // On failure the definition stays in the list with a program that only returns.
        bool ok = !bits.overrun() && ParseFilterProgram(definition->program, code, codeLength);
        free(code);
        if (!ok)
            return false;
    }

    FilterProgram& program = use->program;
    // The use points at the definition's instructions instead of copying them; runProgram prefers
    // this shared list.
    program.sharedInstructions = definition->program.instructions.data;
    program.sharedCount = definition->program.instructions.length;
    uint32_t dataLength = definition->program.programData.length;
    // Program data is copied into each use only for sizes 1..0x1FFF; otherwise the use carries
    // none.
    if (dataLength > 0 && dataLength < 0x2000) {
        FilterBytesResize(program.programData, dataLength);
        memcpy(program.programData.data, definition->program.programData.data, dataLength);
    }

    // A nonzero globalBlock length is what flushWindow and runProgram take as a complete use. The
    // first seven words hold the registers; the output-size and use-count words follow at their
    // offsets.
    FilterBytesResize(program.globalBlock, kVmFixedGlobalSize);
    uint8_t* global = program.globalBlock.data;
    memset(global, 0, kVmFixedGlobalSize);
    for (uint32_t i = 0; i < 7; i++)
        PutLe32(global + 4 * i, regs[i]);
    PutLe32(global + kVmOutputSizeOffset, use->regionLength);
    PutLe32(global + kVmUseCountOffset, use->useCount);

    if (firstByte & 0x08) {
        // Flag 0x08 appends user data of fewer than 0x10000 bytes after the fixed area.
        uint32_t userLength = ReadVmNumber(bits);
        if (bits.overrun() || userLength >= 0x10000)
            return false;
        FilterBytesResize(program.globalBlock, kVmFixedGlobalSize + userLength);
        // The resize may move the buffer, so the pointer is fetched again.
        global = program.globalBlock.data;
        for (uint32_t i = 0; i < userLength; i++)
            global[kVmFixedGlobalSize + i] = (uint8_t)bits.getBits(8);
        if (bits.overrun())
            return false;
    }
    return true;
}

bool FilterQueue::readFilterRecord(FilterByteSource next, void* context, uint32_t outPos, uint32_t flushedPos) {
    int firstByte = next(context);
    if (firstByte < 0)
        return false;
    // The low 3 bits hold length - 1. A value of 6 reads one more byte and adds 7; a value of 7
    // reads a 16-bit length, high byte first. Example: low bits 2 give a 3-byte record.
    uint32_t length = (uint32_t)(firstByte & 7) + 1;
    if (length == 7) {
        int b = next(context);
        if (b < 0)
            return false;
        length = (uint32_t)b + 7;
    } else if (length == 8) {
        int b1 = next(context);
        // The second byte is read only if the first arrived.
        int b2 = b1 < 0 ? -1 : next(context);
        if (b2 < 0)
            return false;
        length = (uint32_t)b1 * 256 + (uint32_t)b2;
    }
    // A zero-length record still gets a one-byte buffer; its fields then read as zero with overrun
    // set.
    uint8_t* bytes = (uint8_t*)malloc(length != 0 ? length : 1);
    if (bytes == nullptr)
        ReportOutOfMemory();
    for (uint32_t i = 0; i < length; i++) {
        int b = next(context);
        if (b < 0) {
            free(bytes);
            return false;
        }
        bytes[i] = (uint8_t)b;
    }
    bool ok = addFilter((uint8_t)firstByte, bytes, length, outPos, flushedPos);
    free(bytes);
    return ok;
}

uint32_t FilterQueue::flushWindow(const uint8_t* window, uint32_t flushedPos, uint32_t outPos,
                                  const FilterSink& sink) {
    const uint32_t windowSize = kFilterWindowMask + 1;
    // start marks how far output has been handed on; avail is the count of decoded bytes after it,
    // modulo the window.
    uint32_t start = flushedPos;
    uint32_t avail = (outPos - start) & kFilterWindowMask;

    for (uint32_t i = 0; i < pendingCount_; i++) {
        FilterEntry* f = pending_[i];
        if (f == nullptr)
            continue;
        // A deferred use is passed over once, then judged by position on the next call.
        if (f->deferred) {
            f->deferred = false;
            continue;
        }
        uint32_t regionStart = f->regionStart;
        // The region has not begun within the decoded span yet, so the use keeps waiting.
        if (((regionStart - start) & kFilterWindowMask) >= avail)
            continue;
        if (f->program.globalBlock.length == 0) {
            // Its record failed before the use was complete: the region stays as decoded.
            dropPending(i);
            continue;
        }
        // Plain decoded bytes ahead of the region go out first.
        if (start != regionStart) {
            sink.writeWindow(sink.context, start, regionStart);
            start = regionStart;
            avail = (outPos - start) & kFilterWindowMask;
        }
        uint32_t regionLength = f->regionLength;
        // The region is not fully decoded. The flush stops at its start, and the deferred marks of
        // the remaining uses are cleared before returning.
        if (regionLength > avail) {
            for (uint32_t j = i; j < pendingCount_; j++)
                if (pending_[j] != nullptr)
                    pending_[j]->deferred = false;
            return start;
        }

        uint32_t end = (start + regionLength) & kFilterWindowMask;
        // A region that wraps is copied in two pieces so VM memory holds it at offset 0 in one
        // run. end == 0 means it stops exactly at the window's end. Example: start 0x3FFFF0 with
        // length 0x20 copies 16 bytes, then 16 from the window start.
        if (start < end || end == 0) {
            vm_.setMemory(0, window + start, regionLength);
        } else {
            vm_.setMemory(0, window + start, windowSize - start);
            vm_.setMemory(windowSize - start, window, end);
        }
        vm_.runProgram(f->program, sink.writtenSize(sink.context));
        uint8_t* output = f->program.output;
        uint32_t outputSize = f->program.outputSize;
        dropPending(i);

        // A following use with the same start, a length equal to the last output size and no
        // deferred mark runs on that output instead of window bytes. An incomplete one is dropped,
        // and the previous output stands.
        while (i + 1 < pendingCount_) {
            FilterEntry* g = pending_[i + 1];
            if (g == nullptr || g->regionStart != regionStart || g->regionLength != outputSize || g->deferred)
                break;
            i++;
            if (g->program.globalBlock.length != 0) {
                vm_.setMemory(0, output, outputSize);
                vm_.runProgram(g->program, sink.writtenSize(sink.context));
                output = g->program.output;
                outputSize = g->program.outputSize;
            }
            dropPending(i);
        }

        sink.writeFiltered(sink.context, output, outputSize);
        // Only the last output of the chain is written, and start moves past the region in the
        // window.
        start = end;
        avail = (outPos - start) & kFilterWindowMask;
    }
    // Writes the decoded bytes left after the last region that ran.
    sink.writeWindow(sink.context, start, outPos);
    return outPos;
}
