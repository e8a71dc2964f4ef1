// Filter records, bytecode parsing and the queue of pending uses.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "filter_test_util.h"
#include "pack/bit_writer.h"
#include "pack/filter_record_writer.h"
#include "pack/standard_programs.h"

namespace {

// Flushes the writer's last partial byte and copies out everything it holds.
std::vector<uint8_t> Finish(BitWriter& w) {
    w.finish();
    return std::vector<uint8_t>(w.data(), w.data() + w.size());
}

TEST(FilterNumbers, CodingRoundTripsWithItsWidths) {
    struct Case {
        uint32_t value;
        uint64_t bits;
    };
    // The widths are a 2-bit form plus a 4-, 8-, 16- or 32-bit payload: 6, 10, 18 and 34 bits.
    // Values from 0xFFFFFF00 up take 14 bits: the 8-bit form with a zero nibble in front, read
    // back as a negative byte.
    const Case cases[] = {
        {0, 6}, {15, 6}, {16, 10}, {255, 10}, {256, 18}, {0xFFFF, 18}, {0x10000, 34},
        {0xFFFFFEFF, 34}, {0xFFFFFF00, 14}, {0xFFFFFF81, 14}, {0xFFFFFFFF, 14},
    };
    for (const Case& c : cases) {
        BitWriter w;
        PutVmNumber(w, c.value);
        EXPECT_EQ(w.bitCount(), c.bits) << c.value;
        std::vector<uint8_t> bytes = Finish(w);
        // Reading the written bytes back must give the value and must not run past the end.
        FilterBits bits(bytes.data(), (uint32_t)bytes.size());
        EXPECT_EQ(ReadVmNumber(bits), c.value);
        EXPECT_FALSE(bits.overrun());
    }
}

TEST(FilterNumbers, EightBitFormWithZeroHighNibbleIsNegative) {
    // 01 0000 10000001 -> 0xFFFFFF81; 01 0001 0000 -> 16
    const uint8_t negative[] = {0x42, 0x04};  // 0100 0010 0000 0100
    // In the first pair, the zero nibble after the form bits makes the next eight bits a negative
    // byte. In the second pair, the nibble is 1, so the eight bits form an ordinary 16.
    FilterBits a(negative, 2);
    EXPECT_EQ(ReadVmNumber(a), 0xFFFFFF81u);
    const uint8_t sixteen[] = {0x44, 0x00};
    FilterBits b(sixteen, 2);
    EXPECT_EQ(ReadVmNumber(b), 16u);
}

TEST(FilterNumbers, ReadingPastTheEndIsNoticed) {
    const uint8_t bytes[] = {0xC0};  // 32-bit form with nothing behind it
    FilterBits bits(bytes, 1);
    // A short input is reported through overrun(), not through the value returned.
    ReadVmNumber(bits);
    EXPECT_TRUE(bits.overrun());
}

TEST(FilterParse, JumpTargets) {
    struct Case {
        uint32_t d, target;
    };
    // The expected targets follow ranges of d from position 100. Below 8, d is added (3 gives
    // 103). From 8 to 15, d minus 16 is added (8 gives 92). From 16 to 135, d minus 8 is added (16
    // gives 108). From 136 to 255, d minus 264 is added (136 gives 100 − 128 = 0xFFFFFFE4). From
    // 256 on, the target is d minus 256 with no position (300 gives 44).
    const Case cases[] = {{3, 103}, {8, 92}, {20, 112}, {200, 36}, {300, 44}, {0, 100},
                          {15, 99}, {16, 108}, {135, 227}, {136, 0xFFFFFFE4u}, {255, 91}, {256, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DecodeJumpTarget(100, c.d), c.target) << c.d;
}

// Hand-coded bytecode: NOP, NOP, JMP with relative operand d, then padding NOPs.
TEST(FilterParse, RelativeJumpOperandBecomesAnIndex) {
    struct Case {
        uint32_t d, target;
    };
    // The JMP is instruction 2, so the same ranges apply from 2. For example, 15 gives 2 + 15 − 16
    // = 1, 17 gives 2 + 17 − 8 = 11, and 255 gives 2 − 9 = 0xFFFFFFF9.
    const Case cases[] = {{1, 3}, {15, 1}, {17, 11}, {255, 0xFFFFFFF9u}};
    for (const Case& c : cases) {
        BitWriter w;
        // Placeholder for the check byte, filled in once all the code is written.
        w.put(0, 8);
        w.put(0, 1);            // no constant data
        w.put(39 + 24, 6);      // NOP
        w.put(39 + 24, 6);      // NOP
        w.put(8 + 24, 6);       // JMP
        w.put(0, 2);            // immediate
        PutVmNumber(w, c.d);
        // An odd bit count is first made even. From any even count, 6-bit steps reach a multiple
        // of 8 (2 → 0, 4 → 2 → 0, 6 → 4 → 2 → 0), so padding never cuts an instruction.
        if (w.bitCount() % 2 != 0)
            w.put(0x88, 13);    // MOV R0,R0: 0000 0 1000 1000
        while (w.bitCount() % 8 != 0)
            w.put(39 + 24, 6);  // whole NOPs until a byte ends
        std::vector<uint8_t> code = Finish(w);
        uint8_t x = 0;
        // The check byte is the XOR of every byte after it; Parse compares against it.
        for (size_t i = 1; i < code.size(); i++)
            x ^= code[i];
        code[0] = x;
        ParsedProgram p;
        ASSERT_TRUE(Parse(p, code));
        ASSERT_GE(p.count(), 4u);
        EXPECT_EQ(p.code()[2].opcode, (uint32_t)kVmJmp);
        EXPECT_EQ(p.code()[2].op1.value, c.target) << c.d;
        // Parse appends a RET after the padding NOPs, so the last instruction is RET whatever the
        // code ended with.
        EXPECT_EQ(p.code()[p.count() - 1].opcode, (uint32_t)kVmRet);
    }
}

TEST(FilterParse, OperandForms) {
    VmAssembler a;
    a.emit(kVmMov, VmReg(5), VmMem(2));
    a.emit(kVmMov, VmMem(3, 0x1234), VmImm(0x89ABCDEF));
    a.emitByte(kVmAdd, VmAbs(0x3C020), VmImm(0x7F));
    a.emit(kVmRet);
    ParsedProgram p;
    ASSERT_TRUE(Parse(p, Assemble(a)));
    // Parse returns the four emitted instructions, padding, then its own RET, so at least five.
    ASSERT_GE(p.count(), 5u);  // four, padding, then the appended RET
    const VmInstruction* c = p.code();
    EXPECT_EQ(c[0].op1.kind, kVmOperandRegister);
    EXPECT_EQ(c[0].op1.reg, 5);
    EXPECT_EQ(c[0].op2.kind, kVmOperandMemory);
    EXPECT_EQ(c[0].op2.reg, 2);
    EXPECT_EQ(c[0].op2.displacement, 0u);
    EXPECT_EQ(c[1].op1.reg, 3);
    EXPECT_EQ(c[1].op1.displacement, 0x1234u);
    EXPECT_EQ(c[1].op2.kind, kVmOperandImmediate);
    EXPECT_EQ(c[1].op2.value, 0x89ABCDEFu);
    EXPECT_TRUE(c[2].byteMode);
    // An absolute address has no base register, so only the displacement carries the address.
    EXPECT_EQ(c[2].op1.reg, kVmNoBase);
    EXPECT_EQ(c[2].op1.displacement, 0x3C020u);
    EXPECT_EQ(c[2].op2.value, 0x7Fu);
}

TEST(FilterParse, WrongCheckByteGivesAProgramThatOnlyReturns) {
    VmAssembler a;
    a.emit(kVmMov, VmAbs(0), VmImm(1));
    a.emit(kVmRet);
    std::vector<uint8_t> code = Assemble(a);
    // A single flipped bit in the check byte is enough.
    code[0] ^= 1;
    ParsedProgram p;
    // A bad check byte still parses successfully, but the program is reduced to a lone RET.
    EXPECT_TRUE(Parse(p, code));
    ASSERT_EQ(p.count(), 1u);
    EXPECT_EQ(p.code()[0].opcode, (uint32_t)kVmRet);
}

TEST(FilterParse, StandardProgramsBecomeNative) {
    for (const StandardProgramId& id : kStandardPrograms) {
        const std::vector<uint8_t>& code = StandardProgramBytes(id.kind);
        // Each standard program must have the length listed for it in the table.
        ASSERT_EQ(code.size(), id.length);
        ParsedProgram p;
        ASSERT_TRUE(Parse(p, code));
        // A recognized program parses to a native call of its kind followed by RET.
        ASSERT_EQ(p.count(), 2u) << id.kind;
        EXPECT_EQ(p.code()[0].opcode, (uint32_t)kVmNative);
        EXPECT_EQ(p.code()[0].op1.value, (uint32_t)id.kind);
        EXPECT_EQ(p.code()[1].opcode, (uint32_t)kVmRet);
    }
    // Same length and CRC-32 but a wrong check byte: parsed as bytecode, so it only returns.
    std::vector<uint8_t> code = StandardProgramBytes(kFilterX86Calls);
    code[0] ^= 0x55;
    EXPECT_EQ(RecognizeStandardProgram(code.data(), (uint32_t)code.size()), kFilterNone);
}

TEST(FilterParse, BytecodeCutOffInsideAnInstructionFails) {
    VmAssembler a;
    a.emit(kVmMov, VmReg(0), VmImm(0x12345678));
    a.emit(kVmMov, VmReg(1), VmImm(0x12345678));
    a.emit(kVmRet);
    std::vector<uint8_t> code = Assemble(a);
    // Cutting two bytes ends the code inside an instruction.
    code.resize(code.size() - 2);
    // The check byte is recomputed after the cut, so the failure comes from the truncation and not
    // from the check.
    uint8_t x = 0;
    for (size_t i = 1; i < code.size(); i++)
        x ^= code[i];
    code[0] = x;
    ParsedProgram p;
    EXPECT_FALSE(Parse(p, code));
    // Even a failed parse leaves a lone RET behind, never an empty program.
    ASSERT_EQ(p.count(), 1u);
    EXPECT_EQ(p.code()[0].opcode, (uint32_t)kVmRet);
}

// Records through the byte-source entry point.
struct ByteFeed {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    // Returns the next byte, or -1 once all bytes are used.
    static int next(void* context) {
        ByteFeed* f = (ByteFeed*)context;
        return f->pos < f->bytes.size() ? f->bytes[f->pos++] : -1;
    }
};

bool Feed(FilterQueue& q, const std::vector<uint8_t>& record, uint32_t outPos = 0, uint32_t flushedPos = 0) {
    ByteFeed f;
    f.bytes = record;
    bool ok = q.readFilterRecord(ByteFeed::next, &f, outPos, flushedPos);
    // A successful read must consume exactly the bytes of one record.
    EXPECT_TRUE(!ok || f.pos == f.bytes.size()) << "record not read to its end";
    return ok;
}

std::vector<uint8_t> SmallProgram(uint32_t marker) {
    VmAssembler a;
    a.emit(kVmMov, VmReg(0), VmImm(marker));
    a.emit(kVmRet);
    return Assemble(a);
}

// Encodes the fields into one whole record, header byte included, and requires the encoder to
// accept them.
std::vector<uint8_t> Record(const FilterRecordFields& f) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(EncodeFilterRecord(f, out));
    return out;
}

// Reads a 32-bit value from the use's global block at a byte offset.
uint32_t GlobalU32(const FilterEntry* e, uint32_t offset) {
    uint32_t v;
    memcpy(&v, e->program.globalBlock.data + offset, 4);
    return v;
}

TEST(FilterRecords, NewDefinitionAndItsUse) {
    FilterQueue q;
    std::vector<uint8_t> code = SmallProgram(7);
    const uint8_t user[] = {9, 8, 7};
    FilterRecordFields f{};
    // The flags that go with the number, length, register and user-data fields set below.
    f.flags = 0x80 | 0x20 | 0x10 | 0x08;
    f.numberField = 1;
    f.offset = 5;
    f.regionLength = 300;
    f.registerMask = 0x41;  // R0 and R6
    f.registers[0] = 3;
    f.registers[6] = 0xABCDEF;
    f.code = code.data();
    f.codeLength = (uint32_t)code.size();
    f.userData = user;
    f.userDataLength = 3;
    // With the output at 0x3FFFFE, offset 5 gives 0x400003, which the window mask 0x3FFFFF brings
    // to 3.
    ASSERT_TRUE(Feed(q, Record(f), 0x3FFFFE, 0x3FFFFE));
    ASSERT_EQ(q.definitionCount(), 1u);
    ASSERT_EQ(q.pendingSlotCount(), 1u);
    const FilterEntry* u = q.pendingSlot(0);
    EXPECT_EQ(u->regionStart, 3u);  // wraps around the window end
    EXPECT_EQ(u->regionLength, 300u);
    EXPECT_FALSE(u->deferred);
    EXPECT_EQ(u->program.initialRegisters[0], 3u);
    // R3 and R4 are set by the queue: the global address and the region length. R0 and R6 come
    // from the record.
    EXPECT_EQ(u->program.initialRegisters[3], kVmGlobalAddress);
    EXPECT_EQ(u->program.initialRegisters[4], 300u);
    EXPECT_EQ(u->program.initialRegisters[6], 0xABCDEFu);
    // The fixed part plus three user bytes, so the last user byte (7) sits at 0x42.
    ASSERT_EQ(u->program.globalBlock.length, 0x43u);
    EXPECT_EQ(GlobalU32(u, 0), 3u);
    // Registers are kept four bytes apart, so R6 is at 0x18. The test expects the region length at
    // 0x1C and the use count at 0x2C.
    EXPECT_EQ(GlobalU32(u, 0x18), 0xABCDEFu);
    EXPECT_EQ(GlobalU32(u, 0x1C), 300u);
    EXPECT_EQ(GlobalU32(u, 0x20), 0u);
    EXPECT_EQ(GlobalU32(u, 0x2C), 0u);
    EXPECT_EQ(u->program.globalBlock.data[0x42], 7);
    // The use shares the instructions of its definition rather than holding its own.
    EXPECT_EQ(u->program.sharedInstructions, q.definition(0)->program.instructions.data);
    EXPECT_EQ(q.rememberedLength(0), 300u);
}

TEST(FilterRecords, LaterUsesReuseNumberAndLength) {
    FilterQueue q;
    std::vector<uint8_t> code = SmallProgram(1);
    FilterRecordFields f{};
    f.flags = 0x20;
    f.offset = 0;
    f.regionLength = 64;
    f.code = code.data();
    f.codeLength = (uint32_t)code.size();
    // No number field, so the record defines filter 0.
    ASSERT_TRUE(Feed(q, Record(f)));           // filter 0, implicitly new
    FilterRecordFields g{};
    g.offset = 100;                            // neither number nor length given
    ASSERT_TRUE(Feed(q, Record(g)));
    ASSERT_EQ(q.definitionCount(), 1u);
    const FilterEntry* u = q.pendingSlot(1);
    EXPECT_EQ(u->regionStart, 100u);
    EXPECT_EQ(u->regionLength, 64u);
    // The second use of filter 0 has use count 1. It appears both in R5 and at global offset 0x2C.
    EXPECT_EQ(u->useCount, 1u);
    EXPECT_EQ(u->program.initialRegisters[5], 1u);
    EXPECT_EQ(GlobalU32(u, 0x2C), 1u);

    FilterRecordFields h{};
    h.flags = 0x40;                            // offset + 258
    ASSERT_TRUE(Feed(q, Record(h), 1000));
    // Flag 0x40 adds 258 to the offset and output position 1000: 0 + 258 + 1000 = 1258.
    EXPECT_EQ(q.pendingSlot(2)->regionStart, 1258u);
}

TEST(FilterRecords, NumberFieldZeroDropsEveryDefinition) {
    FilterQueue q;
    std::vector<uint8_t> a = SmallProgram(1), b = SmallProgram(2);
    FilterRecordFields f{};
    f.flags = 0x80;
    f.numberField = 1;
    f.code = a.data();
    f.codeLength = (uint32_t)a.size();
    // Number field n stands for filter n − 1, so these define filters 0 and 1.
    ASSERT_TRUE(Feed(q, Record(f)));
    f.numberField = 2;
    f.code = b.data();
    f.codeLength = (uint32_t)b.size();
    ASSERT_TRUE(Feed(q, Record(f)));
    ASSERT_EQ(q.definitionCount(), 2u);

    FilterRecordFields r{};
    r.flags = 0x80;
    r.numberField = 0;
    r.code = b.data();
    r.codeLength = (uint32_t)b.size();
    // Number field 0 drops all definitions and pending uses, then defines a new filter 0 from the
    // given code.
    ASSERT_TRUE(Feed(q, Record(r)));
    EXPECT_EQ(q.definitionCount(), 1u);
    EXPECT_EQ(q.lastFilterNumber(), 0u);
    EXPECT_EQ(q.pendingSlotCount(), 1u);  // earlier uses went with the reset
    EXPECT_EQ(q.pendingSlot(0)->useCount, 0u);
}

TEST(FilterRecords, FailedRecords) {
    std::vector<uint8_t> code = SmallProgram(1);
    struct Case {
        const char* name;
        FilterRecordFields fields;
        size_t cut;  // bytes taken off the record body
    };
    FilterRecordFields beyond{};
    beyond.flags = 0x80;
    beyond.numberField = 3;  // filter 2 while none exists
    FilterRecordFields zeroCode{};
    zeroCode.code = code.data();
    zeroCode.codeLength = 0;
    FilterRecordFields bigCode{};
    bigCode.flags = 0x80;
    bigCode.numberField = 1;
    bigCode.code = code.data();
    bigCode.codeLength = 0x10000;
    FilterRecordFields good{};
    good.flags = 0x20;
    good.regionLength = 0x1234;
    good.code = code.data();
    good.codeLength = (uint32_t)code.size();
    // Each case must make addFilter return false.
    const Case cases[] = {
        {"number beyond the next free one", beyond, 0},
        {"code length 0", zeroCode, 0},
        {"code cut short", good, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterQueue q;
        std::vector<uint8_t> body;
        FilterRecordFields f = c.fields;
        if (f.codeLength == 0x10000) {
            // Only the length field: the check comes before any code byte.
            BitWriter w;
            PutVmNumber(w, f.numberField);
            PutVmNumber(w, 0);
            PutVmNumber(w, 0x10000);
            body = Finish(w);
            EXPECT_FALSE(q.addFilter(0x80, body.data(), (uint32_t)body.size(), 0, 0));
            continue;
        }
        // Built by hand: only an offset and a code length of 0.
        if (f.code != nullptr && f.codeLength == 0) {
            BitWriter w;
            PutVmNumber(w, 0);  // offset
            PutVmNumber(w, 0);  // code length 0
            body = Finish(w);
            EXPECT_FALSE(q.addFilter(0x00, body.data(), (uint32_t)body.size(), 0, 0));
            continue;
        }
        // The header is 2 bytes when the low three bits of the first byte are 6, 3 bytes when they
        // are 7, and 1 byte otherwise. addFilter takes the first byte and the body separately.
        std::vector<uint8_t> rec = Record(f);
        uint8_t first = rec[0];
        size_t header = (first & 7) == 6 ? 2 : (first & 7) == 7 ? 3 : 1;
        body.assign(rec.begin() + header, rec.end() - c.cut);
        EXPECT_FALSE(q.addFilter(first, body.data(), (uint32_t)body.size(), 0, 0));
    }
}

TEST(FilterRecords, InputEndingInsideARecordFails) {
    FilterQueue q;
    std::vector<uint8_t> code = SmallProgram(1);
    FilterRecordFields f{};
    f.code = code.data();
    f.codeLength = (uint32_t)code.size();
    std::vector<uint8_t> rec = Record(f);
    // The last byte is missing, so the byte source returns -1 inside the record.
    rec.pop_back();
    ByteFeed feed;
    feed.bytes = rec;
    EXPECT_FALSE(q.readFilterRecord(ByteFeed::next, &feed, 0, 0));
}

TEST(FilterRecords, UserDataLengthLimit) {
    FilterQueue q;
    std::vector<uint8_t> code = SmallProgram(1);
    BitWriter w;
    PutVmNumber(w, 0);                       // offset
    PutVmNumber(w, (uint32_t)code.size());
    for (uint8_t b : code)
        w.put(b, 8);
    PutVmNumber(w, 0x10000);                 // user data too long
    std::vector<uint8_t> body = Finish(w);
    // Flag 0x08 announces user data. The code before it is complete, so the use was queued before
    // the length check failed.
    EXPECT_FALSE(q.addFilter(0x08, body.data(), (uint32_t)body.size(), 0, 0));
    // The use itself is complete and still queued; it runs normally.
    ASSERT_EQ(q.pendingSlotCount(), 1u);
    EXPECT_EQ(q.pendingSlot(0)->program.globalBlock.length, kVmFixedGlobalSize);
}

TEST(FilterRecords, DeferredWhenTheRegionStartsBeyondTheFreeSpace) {
    struct Case {
        uint32_t outPos, flushedPos, offset;
        bool deferred;
    };
    // A use is deferred when its offset reaches past the free space ahead of the output,
    // (flushedPos − outPos) masked to the window. Positions 100 and 200 leave 100 bytes, so offset
    // 99 fits and 100 is deferred. Output 0x3FFFF0 and flush point 0x10 leave 0x20 bytes, so 0x1F
    // fits and 0x20 is deferred. Equal positions count as everything flushed.
    const Case cases[] = {
        {100, 100, 5000, false},   // everything flushed
        {100, 200, 99, false},     // 100 bytes free ahead
        {100, 200, 100, true},
        {0x3FFFF0, 0x10, 0x20, true},
        {0x3FFFF0, 0x10, 0x1F, false},
    };
    std::vector<uint8_t> code = SmallProgram(1);
    for (const Case& c : cases) {
        FilterQueue q;
        FilterRecordFields f{};
        f.offset = c.offset;
        f.code = code.data();
        f.codeLength = (uint32_t)code.size();
        ASSERT_TRUE(Feed(q, Record(f), c.outPos, c.flushedPos));
        EXPECT_EQ(q.pendingSlot(0)->deferred, c.deferred) << c.offset;
    }
}

// The window flush through a recording sink.
struct Capture {
    const uint8_t* window;
    std::vector<uint8_t> out;
    uint64_t written = 0;
    std::vector<std::pair<uint32_t, uint32_t>> windowWrites;
    // A range with `to` below `from` wraps: it is copied up to the window end at 0x400000, then
    // from 0 up to `to`.
    static void writeWindow(void* c, uint32_t from, uint32_t to) {
        Capture* k = (Capture*)c;
        k->windowWrites.push_back({from, to});
        if (to < from) {
            k->out.insert(k->out.end(), k->window + from, k->window + 0x400000);
            from = 0;
        }
        k->out.insert(k->out.end(), k->window + from, k->window + to);
        // Kept equal to the output length, so writtenSize reports every byte delivered by either
        // path.
        k->written = k->out.size();
    }
    static void writeFiltered(void* c, const uint8_t* data, uint32_t size) {
        Capture* k = (Capture*)c;
        k->out.insert(k->out.end(), data, data + size);
        k->written = k->out.size();
    }
    // Reports the byte count the sink has delivered so far.
    static uint64_t writtenSize(void* c) { return ((Capture*)c)->written; }
    // The first field is handed back as the context pointer on every callback.
    FilterSink sink() { return FilterSink{this, writeWindow, writeFiltered, writtenSize}; }
};

// A program that adds `add` to every byte of the region in place.
std::vector<uint8_t> AddProgram(uint32_t add) {
    // R0 counts from 0 up to R4, which the queue loads with the region length. On each pass, the
    // byte at address R0 is increased by `add` in byte mode.
    VmAssembler a;
    uint32_t loop = a.newLabel(), done = a.newLabel();
    a.emit(kVmMov, VmReg(0), VmImm(0));
    a.bind(loop);
    a.emit(kVmCmp, VmReg(0), VmReg(4));
    a.emit(kVmJae, VmLabel(done));
    a.emitByte(kVmAdd, VmMem(0), VmImm(add));
    a.emit(kVmInc, VmReg(0));
    a.emit(kVmJmp, VmLabel(loop));
    a.bind(done);
    a.emit(kVmRet);
    return Assemble(a);
}

// Every use carries its filter number, offset and length. Only a new definition also carries code.
void AddUse(FilterQueue& q, const std::vector<uint8_t>& code, bool isNew, uint32_t number,
            uint32_t offset, uint32_t length, uint32_t outPos = 0, uint32_t flushedPos = 0) {
    FilterRecordFields f{};
    f.flags = 0x80 | 0x20;
    // Number fields count from 1 for filter 0.
    f.numberField = number + 1;
    f.offset = offset;
    f.regionLength = length;
    if (isNew) {
        f.code = code.data();
        f.codeLength = (uint32_t)code.size();
    }
    ASSERT_TRUE(Feed(q, Record(f), outPos, flushedPos));
}

TEST(FilterQueueOrder, NewUseTakesTheFirstFreeSlotAfterTheGapsClose) {
    std::vector<uint8_t> window(0x400000, 0);
    FilterQueue q;
    std::vector<uint8_t> code = AddProgram(1);
    AddUse(q, code, true, 0, 1000, 10);
    AddUse(q, code, false, 0, 0, 10);
    AddUse(q, code, false, 0, 2000, 10);
    Capture cap;
    cap.window = window.data();
    // Only the region 0–10 lies inside the flushed range 0–100; the uses at 1000 and 2000 wait.
    EXPECT_EQ(q.flushWindow(window.data(), 0, 100, cap.sink()), 100u);
    ASSERT_EQ(q.pendingSlotCount(), 3u);
    EXPECT_NE(q.pendingSlot(0), nullptr);
    EXPECT_EQ(q.pendingSlot(1), nullptr);  // the middle one ran
    EXPECT_NE(q.pendingSlot(2), nullptr);
    ASSERT_EQ(cap.out.size(), 100u);
    EXPECT_EQ(cap.out[0], 1);
    // Bytes 0–9 got +1 and byte 10 was left as it was.
    EXPECT_EQ(cap.out[10], 0);

    // Output at 100 plus offset 50 gives region start 150. The waiting uses move up over the
    // emptied slot, and the new one goes in behind them.
    AddUse(q, code, false, 0, 50, 10, 100, 100);
    ASSERT_EQ(q.pendingSlotCount(), 3u);
    EXPECT_EQ(q.pendingSlot(0)->regionStart, 1000u);
    EXPECT_EQ(q.pendingSlot(1)->regionStart, 2000u);
    EXPECT_EQ(q.pendingSlot(2)->regionStart, 150u);
}

TEST(FilterQueueOrder, PendingUsesAreLimited) {
    std::vector<uint8_t> window(0x400000, 0);
    FilterQueue q;
    std::vector<uint8_t> code = AddProgram(1);
    AddUse(q, code, true, 0, 0, 4);
    FilterRecordFields f{};
    // With no flags, the record reuses filter 0 and its last length of 4.
    f.offset = 1000;  // regions far ahead: nothing runs yet
    std::vector<uint8_t> rec = Record(f);
    // Together with the first use, this fills all kMaxPendingFilters slots.
    for (uint32_t i = 1; i < kMaxPendingFilters; i++)
        ASSERT_TRUE(q.addFilter(rec[0], rec.data() + 1, (uint32_t)rec.size() - 1, 0, 0)) << i;
    EXPECT_FALSE(q.addFilter(rec[0], rec.data() + 1, (uint32_t)rec.size() - 1, 0, 0));
    // Running the first frees a slot again.
    Capture cap;
    cap.window = window.data();
    // Region 0–4 lies inside 0–100 and runs, which frees its slot.
    q.flushWindow(window.data(), 0, 100, cap.sink());
    EXPECT_TRUE(q.addFilter(rec[0], rec.data() + 1, (uint32_t)rec.size() - 1, 100, 100));
    EXPECT_FALSE(q.addFilter(rec[0], rec.data() + 1, (uint32_t)rec.size() - 1, 100, 100));
    // After a reset, nothing is pending.
    q.resetFilters();
    EXPECT_FALSE(q.hasPending());
}

TEST(FilterQueueFlush, RegionsChainsAndWaiting) {
    std::vector<uint8_t> window(0x400000);
    for (size_t i = 0; i < window.size(); i++)
        window[i] = (uint8_t)(i * 7);
    FilterQueue q;
    std::vector<uint8_t> plus1 = AddProgram(1), plus2 = AddProgram(2);
    AddUse(q, plus1, true, 0, 10, 20);
    // Both uses cover bytes 10–30, so the second works on the output of the first and the region
    // gets +1 then +2.
    AddUse(q, plus2, true, 1, 10, 20);   // same region, length = first output: chained
    AddUse(q, plus1, false, 0, 500, 100);
    Capture cap;
    cap.window = window.data();
    // Only 200 bytes decoded: the third region is not complete and waits.
    EXPECT_EQ(q.flushWindow(window.data(), 0, 200, cap.sink()), 200u);
    ASSERT_EQ(cap.out.size(), 200u);
    for (uint32_t i = 0; i < 200; i++) {
        uint8_t expect = (uint8_t)(window[i] + (i >= 10 && i < 30 ? 3 : 0));
        ASSERT_EQ(cap.out[i], expect) << i;
    }
    // Stops at 500 because the region 500–600 is not yet fully decoded by 550.
    EXPECT_EQ(q.flushWindow(window.data(), 200, 550, cap.sink()), 500u);
    EXPECT_EQ(cap.out.size(), 500u);
    EXPECT_EQ(q.flushWindow(window.data(), 500, 700, cap.sink()), 700u);
    ASSERT_EQ(cap.out.size(), 700u);
    for (uint32_t i = 500; i < 700; i++)
        ASSERT_EQ(cap.out[i], (uint8_t)(window[i] + (i < 600 ? 1 : 0))) << i;
    EXPECT_FALSE(q.hasPending());
}

TEST(FilterQueueFlush, RegionAcrossTheWindowEnd) {
    std::vector<uint8_t> window(0x400000);
    for (size_t i = 0; i < window.size(); i++)
        window[i] = (uint8_t)(i * 13 + 1);
    FilterQueue q;
    std::vector<uint8_t> code = AddProgram(5);
    const uint32_t outPos = 0x3FFF00;
    // Offset 0x80 from 0x3FFF00 starts the region at 0x3FFF80. Its 0x100 bytes end at 0x80 after
    // the wrap.
    AddUse(q, code, true, 0, 0x80, 0x100, outPos, outPos);
    Capture cap;
    cap.window = window.data();
    EXPECT_EQ(q.flushWindow(window.data(), outPos, 0x200, cap.sink()), 0x200u);
    // From 0x3FFF00 round to 0x200: 0x100 bytes to the window end plus 0x200 after it.
    ASSERT_EQ(cap.out.size(), 0x300u);
    for (uint32_t k = 0; k < 0x300; k++) {
        uint32_t pos = (outPos + k) & 0x3FFFFF;
        bool inRegion = k >= 0x80 && k < 0x180;
        ASSERT_EQ(cap.out[k], (uint8_t)(window[pos] + (inRegion ? 5 : 0))) << k;
    }
}

TEST(FilterQueueFlush, UseWhoseRecordFailedIsDropped) {
    std::vector<uint8_t> window(0x400000, 0x11);
    FilterQueue q;
    std::vector<uint8_t> code = AddProgram(1);
    FilterRecordFields f{};
    f.flags = 0x20;
    f.offset = 4;
    f.regionLength = 8;
    f.code = code.data();
    f.codeLength = (uint32_t)code.size();
    std::vector<uint8_t> rec = Record(f);
    rec.resize(rec.size() - 3);  // code runs past the end of the record
    // Only the 1- and 2-byte header forms are handled here.
    std::vector<uint8_t> body(rec.begin() + ((rec[0] & 7) == 6 ? 2 : 1), rec.end());
    // The use is still queued after the failure.
    EXPECT_FALSE(q.addFilter(rec[0], body.data(), (uint32_t)body.size(), 0, 0));
    EXPECT_TRUE(q.hasPending());
    Capture cap;
    cap.window = window.data();
    EXPECT_EQ(q.flushWindow(window.data(), 0, 64, cap.sink()), 64u);
    // The failed use is dropped when its turn comes, and the bytes come out unfiltered.
    EXPECT_EQ(cap.out, std::vector<uint8_t>(64, 0x11));
    EXPECT_FALSE(q.hasPending());
    // The definition only returns from now on.
    ASSERT_EQ(q.definitionCount(), 1u);
    EXPECT_EQ(q.definition(0)->program.instructions.data[0].opcode, (uint32_t)kVmRet);
}

}  // namespace

namespace {

// Whatever bit length the instructions reach, the assembler closes the last byte
// with whole instructions, so the parser reads exactly what was written.
TEST(VmAssemblerPadding, EveryEndingParsesBack) {
    // One value for each width of the number coding: 6, 10, 18, 14 and 34 bits.
    const uint32_t immediates[] = {0, 16, 0x1234, 0xFFFFFF80u, 0x12345678};
    // From 0 to 11 instructions, so the code ends at many different bit positions.
    for (uint32_t n = 0; n < 12; n++) {
        VmAssembler a;
        std::vector<uint32_t> expect;
        for (uint32_t i = 0; i < n; i++) {
            if (i % 3 == 2) {
                a.emit(kVmNop);
                expect.push_back(kVmNop);
            } else {
                a.emit(kVmMov, VmReg(i & 7), VmImm(immediates[(i + n) % 5]));
                expect.push_back(kVmMov);
            }
        }
        a.emit(kVmRet);
        expect.push_back(kVmRet);
        ParsedProgram p;
        ASSERT_TRUE(Parse(p, Assemble(a))) << n;
        // One more than emitted, for the RET that Parse appends.
        ASSERT_GE(p.count(), expect.size() + 1);
        for (size_t i = 0; i < expect.size(); i++)
            EXPECT_EQ(p.code()[i].opcode, expect[i]) << n << " " << i;
        for (size_t i = 0; i + 1 < expect.size(); i++)
            if (expect[i] == kVmMov)
                EXPECT_EQ(p.code()[i].op2.value, immediates[(i + n) % 5]);
    }
}

TEST(VmAssemblerPadding, UnboundLabelIsRefused) {
    VmAssembler a;
    uint32_t nowhere = a.newLabel();
    a.emit(kVmJmp, VmLabel(nowhere));
    std::vector<uint8_t> code;
    // A jump to a label that was never bound makes assemble fail.
    EXPECT_FALSE(a.assemble(code));
}

}  // namespace
