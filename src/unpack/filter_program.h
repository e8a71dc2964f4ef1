// Filter definitions and queued filter uses, and the parsed bytecode they run.
// One record type serves both roles: a definition (one per filter number) owns its
// instructions; a use points at its definition's instructions and owns its
// parameter block and a copy of the program's constant data.
#pragma once
#include <stdint.h>

enum VmOpcode : uint32_t {
    kVmMov = 0, kVmCmp = 1, kVmAdd = 2, kVmSub = 3, kVmJz = 4, kVmJnz = 5, kVmInc = 6,
    kVmDec = 7, kVmJmp = 8, kVmXor = 9, kVmAnd = 10, kVmOr = 11, kVmTest = 12, kVmJs = 13,
    kVmJns = 14, kVmJb = 15, kVmJbe = 16, kVmJa = 17, kVmJae = 18, kVmPush = 19,
    kVmPop = 20, kVmCall = 21, kVmRet = 22, kVmNot = 23, kVmShl = 24, kVmShr = 25,
    kVmSar = 26, kVmNeg = 27, kVmPusha = 28, kVmPopa = 29, kVmPushf = 30, kVmPopf = 31,
    kVmMovzx = 32, kVmMovsx = 33, kVmXchg = 34, kVmMul = 35, kVmDiv = 36, kVmAdc = 37,
    kVmSbb = 38, kVmNop = 39, kVmNative = 40,
    kVmOpcodeCount = 41
};

// Parser flags per opcode.
enum VmOpcodeFlags : uint8_t {
    kVmOperands0 = 0,
    kVmOperands1 = 1,
    kVmOperands2 = 2,
    kVmOperandMask = 3,
    kVmHasByteMode = 4,
    kVmCodeTarget = 8,
};
extern const uint8_t kVmOpcodeFlags[kVmOpcodeCount];

enum VmOperandKind : uint8_t {
    kVmOperandNone = 0,
    kVmOperandRegister,   // register `reg`
    kVmOperandImmediate,  // the operand's own value field (writable)
    kVmOperandMemory,     // memory at (R[reg] + displacement), or displacement alone
};
static const uint8_t kVmNoBase = 0xFF;

struct VmOperand {
    uint8_t kind;
    uint8_t reg;            // register number, or the base of a memory operand (kVmNoBase: absolute)
    uint32_t value;         // immediate; for a code target the instruction index
    uint32_t displacement;  // memory operands
};

struct VmInstruction {
    uint32_t opcode;
    bool byteMode;
    VmOperand op1;
    VmOperand op2;
};

// Growable arrays grow to max(needed, capacity + capacity / 4 + 32); a failed
// allocation is the run's out-of-memory exit.
struct FilterBytes {
    uint8_t* data;
    uint32_t length;
    uint32_t capacity;
};
struct FilterCode {
    VmInstruction* data;
    uint32_t length;
    uint32_t capacity;
};

void FilterBytesResize(FilterBytes& b, uint32_t length);
void FilterBytesFree(FilterBytes& b);
void FilterCodeAppend(FilterCode& c, const VmInstruction& instruction);
void FilterCodeFree(FilterCode& c);

struct FilterProgram {
    FilterCode instructions;         // definitions only
    VmInstruction* sharedInstructions;  // uses: the definition's list
    uint32_t sharedCount;
    FilterBytes globalBlock;         // uses: 64 bytes of parameters, then user data
    FilterBytes programData;         // constant data given with the bytecode
    uint32_t initialRegisters[7];
    uint8_t* output;                 // uses: the block left by the last run, in VM memory
    uint32_t outputSize;
};

struct FilterEntry {
    uint32_t regionStart;
    uint32_t regionLength;
    uint32_t useCount;
    bool deferred;
    FilterProgram program;
};

// Zeroed entry on the heap (out-of-memory exit on failure); frees what it owns.
FilterEntry* NewFilterEntry();
void DeleteFilterEntry(FilterEntry* entry);
