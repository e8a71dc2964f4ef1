/*
 * Runs parsed filter programs over one memory block. runProgram loads a use's registers, global
 * block and program data, executes its instructions under a budget, then reads where the output
 * lies from two words the program leaves in its global area. Memory is allocated on first need and
 * reused across runs, and setMemory places the input region at offset 0 before each run. Operands
 * resolve to byte pointers into registers, masked memory or the instruction's own value field.
 * Standard programs recognized at parse time run as native code through RunStandardFilter.
 */
#include "unpack/filter_vm.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "unpack/standard_filters.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the filter machine keeps registers and memory words little-endian"
#endif

FilterVm::FilterVm() : memory(nullptr), flags(0), budget(kVmInstructionBudget) {
    memset(R, 0, sizeof(R));
}

FilterVm::~FilterVm() {
    free(memory);
}

void FilterVm::ensureMemory() {
    if (memory != nullptr)
        return;
    // The 4 spare bytes hold the tail of a 32-bit access that starts near the end of the masked
    // block.
    memory = (uint8_t*)calloc(kVmMemorySize + 4, 1);
    if (memory == nullptr)
        ReportOutOfMemory();
}

void FilterVm::setMemory(uint32_t offset, const uint8_t* data, uint32_t size) {
    // Offsets past the block are ignored and a copy onto itself is skipped; memmove allows an
    // overlapping source, such as a chained run's output already in memory.
    if (offset >= kVmMemorySize || memory + offset == data)
        return;
    uint32_t n = kVmMemorySize - offset;
    if (size < n)
        n = size;
    memmove(memory + offset, data, n);
}

uint32_t FilterVm::readU32(uint32_t address) const {
    uint32_t v;
    memcpy(&v, memory + (address & kVmMemoryMask), 4);
    return v;
}

void FilterVm::writeU32(uint32_t address, uint32_t value) {
    memcpy(memory + (address & kVmMemoryMask), &value, 4);
}

void FilterVm::takeOutput(uint8_t** data, uint32_t* size) const {
    uint32_t position = readU32(kVmGlobalAddress + kVmOutputPositionOffset) & kVmMemoryMask;
    uint32_t length = readU32(kVmGlobalAddress + kVmOutputSizeOffset) & kVmMemoryMask;
    // A block that would reach the end of memory gives empty output. Example: position
    // kVmMemorySize - 10 with length 10 makes the sum equal the size.
    if (position + length >= kVmMemorySize)
        position = length = 0;
    *data = memory + position;
    *size = length;
}

void FilterVm::runProgram(FilterProgram& program, uint64_t writtenSize) {
    program.output = nullptr;
    program.outputSize = 0;
    // An incomplete use does not run and leaves no output.
    if (program.globalBlock.length == 0)
        return;
    ensureMemory();

    uint8_t* global = program.globalBlock.data;
    // The written size is split into 32-bit halves in the global block, and the low half also goes
    // to R6.
    uint32_t low = (uint32_t)writtenSize, high = (uint32_t)(writtenSize >> 32);
    memcpy(global + kVmWrittenLowOffset, &low, 4);
    memcpy(global + kVmWrittenHighOffset, &high, 4);

    for (int i = 0; i < 6; i++)
        R[i] = program.initialRegisters[i];
    R[6] = low;
    // R7 starts at the top of memory as the stack pointer, which lets a RET with nothing pushed
    // end the program.
    R[7] = kVmMemorySize;
    flags = 0;

    // The global block and then the program data sit back to back at kVmGlobalAddress, clipped
    // together to kVmGlobalCopyLimit.
    uint32_t globalCopy = program.globalBlock.length;
    if (globalCopy > kVmGlobalCopyLimit)
        globalCopy = kVmGlobalCopyLimit;
    memmove(memory + kVmGlobalAddress, global, globalCopy);
    uint32_t dataCopy = program.programData.length;
    if (dataCopy > kVmGlobalCopyLimit - globalCopy)
        dataCopy = kVmGlobalCopyLimit - globalCopy;
    if (dataCopy != 0)
        memmove(memory + kVmGlobalAddress + globalCopy, program.programData.data, dataCopy);

    VmInstruction* code = program.sharedInstructions;
    uint32_t count = program.sharedCount;
    // A definition has no shared list and runs its own instructions.
    if (code == nullptr) {
        code = program.instructions.data;
        count = program.instructions.length;
    }
    // Uses point at the definition's array, so this change reaches every later use of the same
    // filter number.
    if (!execute(code, count) && count != 0)
        code[0].opcode = kVmRet;  // a failed program stays off for later uses

    takeOutput(&program.output, &program.outputSize);
}

namespace {

// Byte mode touches one byte; otherwise 4 bytes in host order, checked above to be little-endian.
// A byte store into a register keeps its upper bytes.
inline uint32_t Load(const uint8_t* p, bool byteMode) {
    if (byteMode)
        return *p;
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline void Store(uint8_t* p, bool byteMode, uint32_t v) {
    if (byteMode)
        *p = (uint8_t)v;
    else
        memcpy(p, &v, 4);
}

inline uint32_t ZeroSign(uint32_t r) {
    // Zero yields only the zero flag; otherwise the flag is whatever bits of kVmFlagSign are set
    // in the result.
    return r == 0 ? kVmFlagZero : (r & kVmFlagSign);
}

}  // namespace

bool FilterVm::execute(VmInstruction* code, uint32_t count) {
    // Every executed instruction spends one unit, but the budget is checked only on taken jumps
    // and returns, which is how a program loops. Running out returns false; leaving the code range
    // returns true.
    int32_t left = budget;
    uint32_t ip = 0;
    uint8_t* const mem = memory;

    while (ip < count) {
        VmInstruction& ins = code[ip];
        uint8_t* loc[2];
        VmOperand* ops[2] = {&ins.op1, &ins.op2};
        // Both operands are resolved even when unused, so every pointer is valid.
        for (int k = 0; k < 2; k++) {
            VmOperand& op = *ops[k];
            switch (op.kind) {
            case kVmOperandRegister:
                loc[k] = (uint8_t*)&R[op.reg & 7];
                break;
            case kVmOperandMemory: {
                uint32_t base = op.reg == kVmNoBase ? 0 : R[op.reg & 7];
                loc[k] = mem + ((base + op.displacement) & kVmMemoryMask);
                break;
            }
            default:
                loc[k] = (uint8_t*)&op.value;
                break;
            }
        }
        uint8_t* a = loc[0];
        uint8_t* b = loc[1];
        const bool bm = ins.byteMode;
        bool jump = false;
        uint32_t target = 0;

        switch (ins.opcode) {
        case kVmMov:
            Store(a, bm, Load(b, bm));
            break;
        case kVmCmp: {
            uint32_t x = Load(a, bm), r = x - Load(b, bm);
            // Carry means a borrow, seen as the result exceeding x. Example: 1 - 2 gives
            // 0xFFFFFFFF, setting carry and sign.
            flags = r == 0 ? kVmFlagZero : ((r > x ? kVmFlagCarry : 0) | (r & kVmFlagSign));
            break;
        }
        case kVmAdd: {
            uint32_t x = Load(a, bm), r = x + Load(b, bm);
            flags = r == 0 ? kVmFlagZero : ((r < x ? kVmFlagCarry : 0) | (r & kVmFlagSign));
            Store(a, bm, r);
            break;
        }
        case kVmSub: {
            uint32_t x = Load(a, bm), r = x - Load(b, bm);
            flags = r == 0 ? kVmFlagZero : ((r > x ? kVmFlagCarry : 0) | (r & kVmFlagSign));
            Store(a, bm, r);
            break;
        }
        case kVmJz:
            jump = (flags & kVmFlagZero) != 0;
            break;
        case kVmJnz:
            jump = (flags & kVmFlagZero) == 0;
            break;
        case kVmInc: {
            uint32_t r = Load(a, bm) + 1;
            Store(a, bm, r);
            flags = ZeroSign(r);
            break;
        }
        case kVmDec: {
            uint32_t r = Load(a, bm) - 1;
            Store(a, bm, r);
            flags = ZeroSign(r);
            break;
        }
        case kVmJmp:
            jump = true;
            break;
        case kVmXor: {
            uint32_t r = Load(a, bm) ^ Load(b, bm);
            flags = ZeroSign(r);
            Store(a, bm, r);
            break;
        }
        case kVmAnd: {
            uint32_t r = Load(a, bm) & Load(b, bm);
            flags = ZeroSign(r);
            Store(a, bm, r);
            break;
        }
        case kVmOr: {
            uint32_t r = Load(a, bm) | Load(b, bm);
            flags = ZeroSign(r);
            Store(a, bm, r);
            break;
        }
        case kVmTest:
            flags = ZeroSign(Load(a, bm) & Load(b, bm));
            break;
        case kVmJs:
            jump = (flags & kVmFlagSign) != 0;
            break;
        case kVmJns:
            jump = (flags & kVmFlagSign) == 0;
            break;
        case kVmJb:
            jump = (flags & kVmFlagCarry) != 0;
            break;
        case kVmJbe:
            jump = (flags & (kVmFlagCarry | kVmFlagZero)) != 0;
            break;
        case kVmJa:
            jump = (flags & (kVmFlagCarry | kVmFlagZero)) == 0;
            break;
        case kVmJae:
            jump = (flags & kVmFlagCarry) == 0;
            break;
        case kVmPush:
            R[7] -= 4;
            // PUSH and POP always move 32-bit values, whatever byteMode says.
            writeU32(R[7], Load(a, false));
            break;
        case kVmPop:
            Store(a, false, readU32(R[7]));
            R[7] += 4;
            break;
        case kVmCall:
            R[7] -= 4;
            // The stored return address is an instruction index, which RET later reads back as its
            // target.
            writeU32(R[7], ip + 1);
            jump = true;
            break;
        case kVmRet:
            // A stack pointer at or above the top means nothing is left to return to, so the
            // program ends normally.
            if (R[7] >= kVmMemorySize)
                return true;
            target = readU32(R[7]);
            if (target >= count)
                return true;
            if (--left <= 0)
                return false;
            R[7] += 4;
            ip = target;
            continue;
        case kVmNot:
            Store(a, bm, ~Load(a, bm));
            break;
        case kVmShl: {
            uint32_t x = Load(a, bm), n = Load(b, bm);
            uint32_t r = x << (n & 31);
            // Carry is the last bit shifted out. Example: x 0x80000001 with n 1 gives r 2 and
            // carry 1.
            uint32_t carry = ((x << ((n - 1) & 31)) >> 31) & 1;
            flags = carry | ZeroSign(r);
            Store(a, bm, r);
            break;
        }
        case kVmShr: {
            uint32_t x = Load(a, bm), n = Load(b, bm);
            uint32_t r = x >> (n & 31);
            uint32_t carry = (x >> ((n - 1) & 31)) & 1;
            flags = carry | ZeroSign(r);
            Store(a, bm, r);
            break;
        }
        case kVmSar: {
            uint32_t x = Load(a, bm), n = Load(b, bm);
            // The signed cast makes the shift copy the sign bit into the vacated positions.
            uint32_t r = (uint32_t)((int32_t)x >> (n & 31));
            uint32_t carry = (x >> ((n - 1) & 31)) & 1;
            flags = carry | ZeroSign(r);
            Store(a, bm, r);
            break;
        }
        case kVmNeg: {
            uint32_t r = 0u - Load(a, bm);
            // Carry is set for any nonzero result.
            flags = r == 0 ? kVmFlagZero : (kVmFlagCarry | (r & kVmFlagSign));
            Store(a, bm, r);
            break;
        }
        case kVmPusha: {
            uint32_t sp = R[7];
            // R0 goes to sp - 4 and R7 to sp - 32. POPA reads them back in reverse, so R7 takes
            // its saved value rather than being raised by 32.
            for (uint32_t i = 0; i < 8; i++)
                writeU32(sp - 4 - 4 * i, R[i]);
            R[7] = sp - 32;
            break;
        }
        case kVmPopa: {
            uint32_t sp = R[7];
            for (uint32_t i = 0; i < 8; i++)
                R[7 - i] = readU32(sp + 4 * i);
            break;
        }
        case kVmPushf:
            R[7] -= 4;
            writeU32(R[7], flags);
            break;
        case kVmPopf:
            flags = readU32(R[7]);
            R[7] += 4;
            break;
        case kVmMovzx:
            // MOVZX and MOVSX always read one source byte and store 32 bits.
            Store(a, false, *b);
            break;
        case kVmMovsx:
            Store(a, false, (uint32_t)(int32_t)(int8_t)*b);
            break;
        case kVmXchg: {
            uint32_t x = Load(a, bm);
            Store(a, bm, Load(b, bm));
            Store(b, bm, x);
            break;
        }
        case kVmMul:
            Store(a, bm, Load(a, bm) * Load(b, bm));
            break;
        case kVmDiv: {
            uint32_t d = Load(b, bm);
            // Division by zero leaves the destination and flags unchanged.
            if (d != 0)
                Store(a, bm, Load(a, bm) / d);
            break;
        }
        case kVmAdc: {
            uint32_t x = Load(a, bm), c = flags & kVmFlagCarry;
            uint32_t r = x + Load(b, bm) + c;
            // With carry in, r == x means the addend plus carry wrapped by exactly 2^32, which
            // still counts as a carry.
            flags = r == 0 ? kVmFlagZero
                           : (((r < x || (r == x && c)) ? kVmFlagCarry : 0) | (r & kVmFlagSign));
            Store(a, bm, r);
            break;
        }
        case kVmSbb: {
            uint32_t x = Load(a, bm), c = flags & kVmFlagCarry;
            uint32_t r = x - Load(b, bm) - c;
            flags = r == 0 ? kVmFlagZero
                           : (((r > x || (r == x && c)) ? kVmFlagCarry : 0) | (r & kVmFlagSign));
            Store(a, bm, r);
            break;
        }
        case kVmNative:
            // The native filter gets the whole machine, memory and registers included.
            RunStandardFilter((StandardFilter)ins.op1.value, *this);
            break;
        default:  // NOP, and nothing else reaches here
            break;
        }

        if (jump) {
            // The target is op1 read as a 32-bit index; one past the code ends the run normally.
            target = Load(a, false);
            if (target >= count)
                return true;
            if (--left <= 0)
                return false;
            ip = target;
            continue;
        }
        ip++;
        left--;
    }
    return true;
}
