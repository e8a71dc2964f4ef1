// The small 32-bit machine that runs filter programs over a copy of a window region.
// Eight registers (R7 the stack pointer), three flags, byte and double-word operands
// and 256 KiB of memory, with 4 spare bytes so that a double word at the very end
// is read and written in one piece. Standard programs run as one NATIVE instruction.
#pragma once
#include <stdint.h>

#include "unpack/filter_program.h"

static const uint32_t kVmMemorySize = 0x40000;
static const uint32_t kVmMemoryMask = 0x3FFFF;
static const uint32_t kVmGlobalAddress = 0x3C000;
static const uint32_t kVmGlobalCopyLimit = 0x2000;
static const uint32_t kVmOutputSizeOffset = 0x1C;      // in the global block
static const uint32_t kVmOutputPositionOffset = 0x20;
static const uint32_t kVmWrittenLowOffset = 0x24;
static const uint32_t kVmWrittenHighOffset = 0x28;
static const uint32_t kVmUseCountOffset = 0x2C;
static const uint32_t kVmFixedGlobalSize = 0x40;
static const int32_t kVmInstructionBudget = 25000000;

static const uint32_t kVmFlagCarry = 0x00000001;
static const uint32_t kVmFlagZero = 0x00000002;
static const uint32_t kVmFlagSign = 0x80000000;

class FilterVm {
public:
    FilterVm();
    ~FilterVm();
    FilterVm(const FilterVm&) = delete;
    FilterVm& operator=(const FilterVm&) = delete;

    // Allocates the memory on first use (out-of-memory exit on failure).
    void ensureMemory();
    bool hasMemory() const { return memory != nullptr; }

    // Copies min(size, memory size - offset) bytes to memory + offset; the areas may
    // overlap. Nothing happens for an offset beyond the memory.
    void setMemory(uint32_t offset, const uint8_t* data, uint32_t size);

    // Runs a use: parameters into memory, registers from the use's start values,
    // then the shared instructions. Sets program.output/outputSize. A failed run
    // turns the first instruction into RET for every later use. A use without a
    // parameter block is not run and gets no output.
    void runProgram(FilterProgram& program, uint64_t writtenSize);

    // Executes count instructions with the registers and memory as they stand;
    // false when the budget ran out.
    bool execute(VmInstruction* code, uint32_t count);

    // Reads the output block fields, clamps an out-of-memory block to nothing.
    void takeOutput(uint8_t** data, uint32_t* size) const;

    uint32_t readU32(uint32_t address) const;   // address taken modulo the memory size
    void writeU32(uint32_t address, uint32_t value);

    uint8_t* memory;  // kVmMemorySize + 4 bytes
    uint32_t R[8];
    uint32_t flags;
    // Instructions a run may take; tools lower it to keep slow inputs short.
    int32_t budget;
};
