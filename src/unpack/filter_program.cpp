/*
 * Supplies the per-opcode operand table used by the bytecode parser, along with heap storage for
 * filter records: growable byte and instruction arrays, and zeroed entries. Both array kinds grow
 * by the same rule. A failed allocation is reported as out-of-memory rather than returned as null,
 * so callers write into the new space at once. DeleteFilterEntry frees the three buffers an entry
 * may own, then the entry itself.
 */
#include "unpack/filter_program.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"

#define OPS2B (kVmOperands2 | kVmHasByteMode)
#define OPS1B (kVmOperands1 | kVmHasByteMode)
#define JUMP (kVmOperands1 | kVmCodeTarget)

// Indexed by opcode number, so the order must match VmOpcode; each value joins an operand count
// with the byte-mode and code-target bits.
const uint8_t kVmOpcodeFlags[kVmOpcodeCount] = {
    OPS2B,        // MOV
    OPS2B,        // CMP
    OPS2B,        // ADD
    OPS2B,        // SUB
    JUMP,         // JZ
    JUMP,         // JNZ
    OPS1B,        // INC
    OPS1B,        // DEC
    JUMP,         // JMP
    OPS2B,        // XOR
    OPS2B,        // AND
    OPS2B,        // OR
    OPS2B,        // TEST
    JUMP,         // JS
    JUMP,         // JNS
    JUMP,         // JB
    JUMP,         // JBE
    JUMP,         // JA
    JUMP,         // JAE
    kVmOperands1, // PUSH
    kVmOperands1, // POP
    JUMP,         // CALL
    kVmOperands0, // RET
    OPS1B,        // NOT
    OPS2B,        // SHL
    OPS2B,        // SHR
    OPS2B,        // SAR
    OPS1B,        // NEG
    kVmOperands0, // PUSHA
    kVmOperands0, // POPA
    kVmOperands0, // PUSHF
    kVmOperands0, // POPF
    kVmOperands2, // MOVZX
    kVmOperands2, // MOVSX
    OPS2B,        // XCHG
    OPS2B,        // MUL
    OPS2B,        // DIV
    OPS2B,        // ADC
    OPS2B,        // SBB
    kVmOperands0, // NOP
    kVmOperands0, // NATIVE
};

static uint32_t GrownCapacity(uint32_t capacity, uint32_t needed) {
    // Example: capacity 0 needing 1 gives 32; capacity 32 needing 33 gives 32 + 8 + 32 = 72.
    uint32_t grown = capacity + capacity / 4 + 32;
    return grown > needed ? grown : needed;
}

static void* GrowBlock(void* data, uint32_t capacity, size_t elementSize) {
    void* p = realloc(data, (size_t)capacity * elementSize);
    if (p == nullptr)
        ReportOutOfMemory();
    return p;
}

// Shrinking keeps the buffer and capacity and only lowers length; bytes beyond the old length are
// not cleared on growth.
void FilterBytesResize(FilterBytes& b, uint32_t length) {
    if (length > b.capacity) {
        uint32_t capacity = GrownCapacity(b.capacity, length);
        b.data = (uint8_t*)GrowBlock(b.data, capacity, 1);
        b.capacity = capacity;
    }
    b.length = length;
}

void FilterBytesFree(FilterBytes& b) {
    free(b.data);
    b.data = nullptr;
    b.length = b.capacity = 0;
}

void FilterCodeAppend(FilterCode& c, const VmInstruction& instruction) {
    if (c.length + 1 > c.capacity) {
        uint32_t capacity = GrownCapacity(c.capacity, c.length + 1);
        c.data = (VmInstruction*)GrowBlock(c.data, capacity, sizeof(VmInstruction));
        c.capacity = capacity;
    }
    c.data[c.length++] = instruction;
}

void FilterCodeFree(FilterCode& c) {
    free(c.data);
    c.data = nullptr;
    c.length = c.capacity = 0;
}

FilterEntry* NewFilterEntry() {
    // calloc leaves every count, pointer and flag zero, so a fresh entry owns no buffers and
    // DeleteFilterEntry frees only the entry.
    FilterEntry* e = (FilterEntry*)calloc(1, sizeof(FilterEntry));
    if (e == nullptr)
        ReportOutOfMemory();
    return e;
}

void DeleteFilterEntry(FilterEntry* entry) {
    if (entry == nullptr)
        return;
    // A use's sharedInstructions belong to its definition and are not freed here; only the entry's
    // own instruction list is.
    FilterCodeFree(entry->program.instructions);
    FilterBytesFree(entry->program.globalBlock);
    FilterBytesFree(entry->program.programData);
    free(entry);
}
