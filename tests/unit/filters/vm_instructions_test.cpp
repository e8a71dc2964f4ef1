// The filter machine's instructions, their flags and the limits of a run.
#include <gtest/gtest.h>

#include <string.h>

#include "filter_test_util.h"

namespace {

// Short names for the three flag bits the tables combine.
const uint32_t CF = kVmFlagCarry, ZF = kVmFlagZero, SF = kVmFlagSign;

// The result is R0 after the instruction, and flags is the whole flags word. The table shows that
// byte-mode flags come from the 32-bit register: 0x123456FF + 1 gives 0x12345600, which is not
// zero, so ZF stays clear. A shift by 0 sets CF from bit 0 (SHL) or bit 31 (SHR). ADC with carry
// in and b = 0xFFFFFFFF leaves a unchanged and sets CF.
struct AluCase {
    const char* name;
    uint32_t opcode;
    bool byteMode;
    uint32_t a, b, flagsBefore;
    uint32_t result, flags;
};

// R0 op R1, with R0 = a, R1 = b and the flags preset.
const AluCase kAluCases[] = {
    {"add byte wraps, flags from 32 bits", kVmAdd, true, 0x123456FF, 0x01, 0, 0x12345600, 0},
    {"add carry", kVmAdd, false, 0xFFFFFFFF, 2, 0, 1, CF},
    {"add zero", kVmAdd, false, 0xFFFFFFFF, 1, 0, 0, ZF},
    {"add sign", kVmAdd, false, 0x7FFFFFFF, 1, 0, 0x80000000, SF},
    {"cmp below", kVmCmp, false, 1, 2, 0, 1, CF | SF},
    {"cmp equal", kVmCmp, false, 2, 2, 0, 2, ZF},
    {"cmp above", kVmCmp, false, 3, 2, CF, 3, 0},
    {"cmp byte uses low bytes", kVmCmp, true, 0x101, 0x201, 0, 0x101, ZF},
    {"sub borrow", kVmSub, false, 0, 1, 0, 0xFFFFFFFF, CF | SF},
    {"sub byte", kVmSub, true, 0xAB00, 1, 0, 0xABFF, CF | SF},
    {"xor zero", kVmXor, false, 0x55, 0x55, CF, 0, ZF},
    {"and sign", kVmAnd, false, 0xF0000000, 0x80000001, CF, 0x80000000, SF},
    {"or", kVmOr, false, 1, 2, ZF, 3, 0},
    {"test stores nothing", kVmTest, false, 6, 1, 0, 6, ZF},
    {"shl by 0 keeps value, carry from bit 0", kVmShl, false, 0x80000001, 0, 0, 0x80000001, CF | SF},
    {"shl carry out", kVmShl, false, 0x40000001, 2, 0, 4, CF},
    {"shl count mod 32", kVmShl, false, 1, 33, 0, 2, 0},
    {"shr carry out", kVmShr, false, 5, 1, 0, 2, CF},
    {"shr by 0 carry from bit 31", kVmShr, false, 0x80000000, 0, 0, 0x80000000, CF | SF},
    {"sar keeps sign", kVmSar, false, 0x80000010, 4, 0, 0xF8000001, SF},
    {"sar carry and zero", kVmSar, false, 8, 4, 0, 0, CF | ZF},
    {"neg zero", kVmNeg, false, 0, 0, CF, 0, ZF},
    {"neg one", kVmNeg, false, 1, 0, 0, 0xFFFFFFFF, CF | SF},
    {"inc to zero", kVmInc, false, 0xFFFFFFFF, 0, CF, 0, ZF},
    {"inc byte flags from 32 bits", kVmInc, true, 0xFF, 0, 0, 0, 0},
    {"dec to minus one", kVmDec, false, 0, 0, CF, 0xFFFFFFFF, SF},
    {"not leaves flags", kVmNot, false, 0x0F0F0F0F, 0, CF | ZF, 0xF0F0F0F0, CF | ZF},
    {"mul leaves flags", kVmMul, false, 0x10000, 0x10001, ZF, 0x10000, ZF},
    {"div", kVmDiv, false, 7, 2, SF, 3, SF},
    {"div by zero does nothing", kVmDiv, false, 7, 0, CF, 7, CF},
    {"adc without carry", kVmAdc, false, 1, 1, 0, 2, 0},
    {"adc carry in wraps to zero", kVmAdc, false, 0xFFFFFFFF, 0, CF, 0, ZF},
    {"adc carry in, same value is a carry", kVmAdc, false, 5, 0xFFFFFFFF, CF, 5, CF},
    {"adc carry out", kVmAdc, false, 0xFFFFFFFF, 2, 0, 1, CF},
    {"sbb borrow in", kVmSbb, false, 5, 5, CF, 0xFFFFFFFF, CF | SF},
    {"sbb same value is a borrow", kVmSbb, false, 5, 0xFFFFFFFF, CF, 5, CF},
    {"sbb to zero", kVmSbb, false, 5, 4, CF, 0, ZF},
    {"movzx", kVmMovzx, false, 0xFFFFFFFF, 0x1280, 0, 0x80, 0},
    {"movsx", kVmMovsx, false, 0, 0x1280, 0, 0xFFFFFF80, 0},
    {"mov byte keeps high bits", kVmMov, true, 0xAABBCCDD, 0x11, CF, 0xAABBCC11, CF},
};

// Each case gets a fresh machine and a two-instruction program: the operation on R0 and R1, then
// RET.
TEST(FilterVmInstructions, AluTable) {
    for (const AluCase& c : kAluCases) {
        SCOPED_TRACE(c.name);
        TestVm t;
        t.vm.R[0] = c.a;
        t.vm.R[1] = c.b;
        t.vm.flags = c.flagsBefore;
        VmAssembler a;
        a.emit(c.opcode, VmReg(0), VmReg(1), c.byteMode);
        a.emit(kVmRet);
        ASSERT_TRUE(t.run(a));
        EXPECT_EQ(t.vm.R[0], c.result);
        EXPECT_EQ(t.vm.flags, c.flags);
    }
}

TEST(FilterVmInstructions, ByteModeMemoryTouchesOneByte) {
    TestVm t;
    t.vm.writeU32(0x100, 0x11223344);
    t.vm.R[2] = 0xFE;
    VmAssembler a;
    // Memory at 0x100 holds 44 33 22 11 little-endian, and only the low byte is added to.
    a.emitByte(kVmAdd, VmAbs(0x100), VmImm(0x0D));      // 0x44 + 0x0D = 0x51
    a.emitByte(kVmMov, VmMem(2, 0x4), VmReg(2));        // [0x102] = 0xFE
    // After the two byte writes the word is 0x11FE3351. XCHG puts it in R3 and stores R3's 0 back.
    a.emit(kVmXchg, VmReg(3), VmAbs(0x100));
    a.emit(kVmRet);
    ASSERT_TRUE(t.run(a));
    EXPECT_EQ(t.vm.R[3], 0x11FE3351u);
    EXPECT_EQ(t.vm.readU32(0x100), 0u);
}

TEST(FilterVmInstructions, AddressesWrapAndUseTheSpareBytes) {
    TestVm t;
    t.vm.R[1] = 0x3FFFE;
    VmAssembler a;
    // Bytes D4 C3 land at 0x3FFFE and 0x3FFFF. B2 A1 go into the bytes past 0x40000, not to
    // address 0.
    a.emit(kVmMov, VmMem(1), VmImm(0xA1B2C3D4));         // straddles the end
    a.emit(kVmMov, VmReg(2), VmMem(1));
    // 0x40010 is masked to 0x10, which the test fills before the run.
    a.emit(kVmMov, VmReg(3), VmAbs(0x40000 + 0x10));     // masked to 0x10
    a.emit(kVmRet);
    t.vm.writeU32(0x10, 77);
    ASSERT_TRUE(t.run(a));
    EXPECT_EQ(t.vm.R[2], 0xA1B2C3D4u);
    EXPECT_EQ(t.vm.R[3], 77u);
    EXPECT_EQ(t.vm.memory[0x3FFFF], 0xC3);
    EXPECT_EQ(t.vm.memory[0], 0);  // not mirrored to the start
}

TEST(FilterVmInstructions, PushaPopaRestoreEveryRegister) {
    TestVm t;
    for (int i = 0; i < 7; i++)
        t.vm.R[i] = 0x1000 * (i + 1) + i;
    VmAssembler a;
    a.emit(kVmPusha);
    for (int i = 0; i < 7; i++)
        a.emit(kVmMov, VmReg(i), VmImm(0xDEAD));
    a.emit(kVmPopa);
    a.emit(kVmRet);
    ASSERT_TRUE(t.run(a));
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(t.vm.R[i], 0x1000u * (i + 1) + i) << i;
    EXPECT_EQ(t.vm.R[7], kVmMemorySize);
    // PUSHA stores R0 highest and the old R7 lowest.
    EXPECT_EQ(t.vm.readU32(kVmMemorySize - 4), 0x1000u);
    // PUSHA writes eight words, so the lowest is 32 bytes below the top.
    EXPECT_EQ(t.vm.readU32(kVmMemorySize - 32), kVmMemorySize);
}

TEST(FilterVmInstructions, PushPopFlagsAndCallReturn) {
    TestVm t;
    VmAssembler a;
    uint32_t sub = a.newLabel();
    a.emit(kVmMov, VmReg(0), VmImm(5));
    a.emit(kVmCall, VmLabel(sub));
    a.emit(kVmPush, VmReg(0));
    // R0 is 10 here after the call doubled it, and 10 - 100 borrows and is negative.
    a.emit(kVmCmp, VmReg(0), VmImm(100));   // CF | SF
    a.emit(kVmPushf);
    a.emit(kVmPop, VmReg(2));
    a.emit(kVmPop, VmReg(1));
    a.emit(kVmRet);
    a.bind(sub);
    a.emit(kVmAdd, VmReg(0), VmReg(0));
    a.emit(kVmRet);
    ASSERT_TRUE(t.run(a));
    EXPECT_EQ(t.vm.R[0], 10u);
    EXPECT_EQ(t.vm.R[1], 10u);
    EXPECT_EQ(t.vm.R[2], CF | SF);
    // The call's return address and the three pushes were all popped, so R7 is back at the top.
    EXPECT_EQ(t.vm.R[7], kVmMemorySize);
}

TEST(FilterVmInstructions, ConditionalJumps) {
    struct Case {
        uint32_t opcode;
        uint32_t flags;
        bool taken;
    };
    // JBE is taken on CF or ZF, JA only when both are clear, and JB only on CF. Other bits, such
    // as ZF for JB, are ignored.
    const Case cases[] = {
        {kVmJz, ZF, true}, {kVmJz, 0, false}, {kVmJnz, 0, true}, {kVmJnz, ZF, false},
        {kVmJs, SF, true}, {kVmJs, 0, false}, {kVmJns, 0, true}, {kVmJns, SF, false},
        {kVmJb, CF, true}, {kVmJb, ZF, false}, {kVmJbe, ZF, true}, {kVmJbe, CF, true},
        {kVmJbe, SF, false}, {kVmJa, 0, true}, {kVmJa, CF, false}, {kVmJa, ZF, false},
        {kVmJae, ZF, true}, {kVmJae, CF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << c.opcode << " flags " << c.flags);
        TestVm t;
        t.vm.flags = c.flags;
        VmAssembler a;
        uint32_t skip = a.newLabel();
        // A taken jump skips the MOV, leaving R0 at 0.
        a.emit(c.opcode, VmLabel(skip));
        a.emit(kVmMov, VmReg(0), VmImm(1));
        a.bind(skip);
        a.emit(kVmRet);
        ASSERT_TRUE(t.run(a));
        EXPECT_EQ(t.vm.R[0], c.taken ? 0u : 1u);
    }
}

TEST(FilterVmInstructions, RetOnEmptyStackAndJumpPastTheEndSucceed) {
    {
        TestVm t;
        VmAssembler a;
        // RET with nothing pushed ends the run with success before the MOV.
        a.emit(kVmRet);
        a.emit(kVmMov, VmReg(0), VmImm(9));
        ASSERT_TRUE(t.run(a));
        EXPECT_EQ(t.vm.R[0], 0u);
    }
    {
        TestVm t;
        VmAssembler a;
        a.emit(kVmJmp, VmImm(1000 + 256));  // absolute instruction 1000
        a.emit(kVmMov, VmReg(0), VmImm(9));
        ASSERT_TRUE(t.run(a));
        EXPECT_EQ(t.vm.R[0], 0u);
    }
    {
        // A return address beyond the program ends it as well.
        TestVm t;
        VmAssembler a;
        // The pushed 500 becomes the return address, past the program's end.
        a.emit(kVmPush, VmImm(500));
        a.emit(kVmRet);
        a.emit(kVmMov, VmReg(0), VmImm(9));
        ASSERT_TRUE(t.run(a));
        EXPECT_EQ(t.vm.R[0], 0u);
    }
}

TEST(FilterVmInstructions, JumpThroughRegisterAndMemory) {
    TestVm t;
    VmAssembler a;
    // Instruction indexes: 0 mov, 1 jmp r1, 2 mov r0 (skipped), 3 jmp [0x20], 4 mov (skipped), 5 ret
    a.emit(kVmMov, VmReg(1), VmImm(3));
    a.emit(kVmJmp, VmReg(1));
    a.emit(kVmMov, VmReg(0), VmImm(1));
    a.emit(kVmJmp, VmAbs(0x20));
    a.emit(kVmMov, VmReg(0), VmImm(2));
    a.emit(kVmRet);
    // The word at 0x20 holds 5, the index of RET.
    t.vm.writeU32(0x20, 5);
    ASSERT_TRUE(t.run(a));
    EXPECT_EQ(t.vm.R[0], 0u);
}

TEST(FilterVmInstructions, WritingAnImmediateChangesTheInstruction) {
    TestVm t;
    VmAssembler a;
    a.emit(kVmMov, VmReg(0), VmImm(7));
    a.emit(kVmAdd, VmImm(7), VmImm(1));   // changes the immediate of this instruction only
    a.emit(kVmRet);
    // Parsed here rather than through t.run, so the instructions can be inspected after execute.
    ParsedProgram p;
    ASSERT_TRUE(Parse(p, Assemble(a)));
    ASSERT_TRUE(t.vm.execute(p.code(), p.count()));
    // Only the parsed copy of the instruction changes: 7 + 1 = 8, and R0 keeps 7.
    EXPECT_EQ(p.code()[1].op1.value, 8u);
    EXPECT_EQ(t.vm.R[0], 7u);
}

// Each loop turn costs two units: DEC and the taken JNZ, where the budget is tested.
TEST(FilterVmInstructions, InstructionBudgetEndsLongLoops) {
    struct Case {
        uint32_t turns;
        bool ok;
    };
    // 12500000 turns cost 25,000,000 units and succeed. One turn more fails.
    const Case cases[] = {{12500000, true}, {12500001, false}};
    for (const Case& c : cases) {
        TestVm t;
        t.vm.R[0] = c.turns;
        VmAssembler a;
        uint32_t loop = a.newLabel();
        a.bind(loop);
        a.emit(kVmDec, VmReg(0));
        a.emit(kVmJnz, VmLabel(loop));
        a.emit(kVmRet);
        EXPECT_EQ(t.run(a), c.ok) << c.turns;
    }
    TestVm t;
    VmAssembler a;
    uint32_t self = a.newLabel();
    a.bind(self);
    // A jump to itself never ends, so only the budget stops it.
    a.emit(kVmJmp, VmLabel(self));
    EXPECT_FALSE(t.run(a));
}

// runProgram: parameters into memory, output block, a failed run switches the
// definition off.
FilterProgram MakeUse(ParsedProgram& def, uint32_t regionLength) {
    // The use borrows def's instructions, so def must outlive it. The caller frees the global
    // block.
    FilterProgram use{};
    use.sharedInstructions = def.code();
    use.sharedCount = def.count();
    use.initialRegisters[3] = kVmGlobalAddress;
    use.initialRegisters[4] = regionLength;
    FilterBytesResize(use.globalBlock, kVmFixedGlobalSize);
    memset(use.globalBlock.data, 0, kVmFixedGlobalSize);
    // Presets the output-size field to the region length. A program that leaves it alone yields
    // that many bytes.
    memcpy(use.globalBlock.data + kVmOutputSizeOffset, &regionLength, 4);
    return use;
}

TEST(FilterVmRun, OutputBlockBeyondMemoryIsEmpty) {
    struct Case {
        uint32_t position, size;
        uint32_t expectPosition, expectSize;
    };
    // A block ending at 0x3F000 is kept. One ending at 0x40000 becomes empty: position 0 and size
    // 0.
    const Case cases[] = {
        {0x3F000, 0x1000, 0, 0},
        {0x3E000, 0x1000, 0x3E000, 0x1000},
        {0x7E000, 0x1000, 0x3E000, 0x1000},  // fields are masked first
        {0, 0x40000, 0, 0},
    };
    for (const Case& c : cases) {
        VmAssembler a;
        a.emit(kVmMov, VmAbs(kVmGlobalAddress + kVmOutputPositionOffset), VmImm(c.position));
        a.emit(kVmMov, VmAbs(kVmGlobalAddress + kVmOutputSizeOffset), VmImm(c.size));
        a.emit(kVmRet);
        ParsedProgram def;
        ASSERT_TRUE(Parse(def, Assemble(a)));
        FilterVm vm;
        FilterProgram use = MakeUse(def, 16);
        // Passing 0 as the written size is enough here, since the program never reads it.
        vm.runProgram(use, 0);
        EXPECT_EQ(use.output, vm.memory + c.expectPosition);
        EXPECT_EQ(use.outputSize, c.expectSize);
        FilterBytesFree(use.globalBlock);
    }
}

TEST(FilterVmRun, ParametersAndWrittenSizeReachTheProgram) {
    VmAssembler a;
    a.emit(kVmMov, VmReg(0), VmMem(3, kVmWrittenHighOffset));
    a.emit(kVmMov, VmReg(1), VmReg(6));
    a.emit(kVmMov, VmReg(2), VmAbs(kVmGlobalAddress + kVmFixedGlobalSize));  // program data
    a.emit(kVmRet);
    const uint8_t data[] = {0x11, 0x22, 0x33, 0x44};
    a.setProgramData(data, 4);
    ParsedProgram def;
    ASSERT_TRUE(Parse(def, Assemble(a)));
    ASSERT_EQ(def.program.programData.length, 4u);
    FilterVm vm;
    FilterProgram use = MakeUse(def, 16);
    FilterBytesResize(use.programData, 4);
    memcpy(use.programData.data, data, 4);
    // R6 gets the low 32 bits, 0x123. The field at kVmWrittenHighOffset from R3 gets the high
    // part, 5.
    vm.runProgram(use, 0x500000123ull);
    EXPECT_EQ(vm.R[0], 5u);
    EXPECT_EQ(vm.R[1], 0x123u);
    // The program data follows the fixed global area and reads little-endian as 0x44332211.
    EXPECT_EQ(vm.R[2], 0x44332211u);
    EXPECT_EQ(vm.R[4], 16u);
    EXPECT_EQ(vm.R[7], kVmMemorySize);
    // The program never wrote the size field, so the 16 from MakeUse stands.
    EXPECT_EQ(use.outputSize, 16u);
    FilterBytesFree(use.globalBlock);
    FilterBytesFree(use.programData);
}

TEST(FilterVmRun, FailedRunDisablesTheDefinition) {
    VmAssembler a;
    uint32_t self = a.newLabel();
    a.emit(kVmMov, VmAbs(0), VmImm(0xAA));
    a.bind(self);
    a.emit(kVmJmp, VmLabel(self));
    ParsedProgram def;
    ASSERT_TRUE(Parse(def, Assemble(a)));
    FilterVm vm;
    FilterProgram use = MakeUse(def, 4);
    vm.runProgram(use, 0);
    // The run exceeded its budget, and the shared first instruction of the definition was turned
    // into RET.
    EXPECT_EQ(def.code()[0].opcode, (uint32_t)kVmRet);
    EXPECT_EQ(use.outputSize, 4u);  // the block is still taken
    vm.memory[0] = 0;
    // The MOV to address 0 is gone, so memory[0] stays 0.
    vm.runProgram(use, 0);          // now it only returns
    EXPECT_EQ(vm.memory[0], 0);
    FilterBytesFree(use.globalBlock);
}

TEST(FilterVmRun, UseWithoutParametersDoesNotRun) {
    ParsedProgram def;
    VmAssembler a;
    a.emit(kVmMov, VmAbs(0), VmImm(1));
    a.emit(kVmRet);
    ASSERT_TRUE(Parse(def, Assemble(a)));
    FilterVm vm;
    vm.ensureMemory();
    // No global block and no registers are set, only the shared code.
    FilterProgram use{};
    use.sharedInstructions = def.code();
    use.sharedCount = def.count();
    vm.runProgram(use, 0);
    EXPECT_EQ(use.output, nullptr);
    EXPECT_EQ(use.outputSize, 0u);
    // The program's MOV never ran.
    EXPECT_EQ(vm.memory[0], 0);
}

}  // namespace
