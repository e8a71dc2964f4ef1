// Filter throughput: the native routines, the same work interpreted as bytecode,
// the writer's choice and forward transforms, and what filtering saves after LZ.
// Times are thread CPU time on posix, wall time on Windows.
//
//   filter_bench [rounds] [FILE...]   (files: packed sizes with and without filters)
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "bench_util.h"
#include "pack/filter_detect.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "pack/vm_assembler.h"
#include "unpack/filter_queue.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

typedef std::vector<uint8_t> Bytes;

// Fills with random bytes below 0xE0, so the only 0xE8 bytes are the planted ones. Every 5 to 24
// bytes, an 0xE8 is followed by the 32-bit value target minus position, with the target anywhere
// in the buffer. The test i + 5 < size keeps those four bytes inside the buffer.
static Bytes CodeLike(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (size_t i = 0; i < size; i++)
        b[i] = (uint8_t)(rng() % 0xE0);
    for (size_t i = 0; i + 5 < size; i += 5 + rng() % 20) {
        b[i] = 0xE8;
        int32_t rel = (int32_t)(rng() % size) - (int32_t)i;
        memcpy(&b[i + 1], &rel, 4);
    }
    return b;
}

// Region in memory at 0, R4 = size, the block fields as the parser leaves them.
static void Prepare(FilterVm& vm, const Bytes& region, uint32_t r0, uint32_t r1) {
    // Runs before every round, so each round starts from the same memory and registers. The memset
    // leaves R2, R5 and R6 at zero, and the output globals name the whole region from offset 0.
    vm.setMemory(0, region.data(), (uint32_t)region.size());
    memset(vm.R, 0, sizeof(vm.R));
    vm.R[0] = r0;
    vm.R[1] = r1;
    vm.R[3] = kVmGlobalAddress;
    vm.R[4] = (uint32_t)region.size();
    vm.R[7] = kVmMemorySize;
    vm.writeU32(kVmGlobalAddress + kVmOutputSizeOffset, (uint32_t)region.size());
    vm.writeU32(kVmGlobalAddress + kVmOutputPositionOffset, 0);
}

static void Native(const char* name, StandardFilter kind, const Bytes& region, uint32_t r0, uint32_t r1, int rounds) {
    FilterVm vm;
    vm.ensureMemory();
    double total = 0;
    for (int i = 0; i < rounds; i++) {
        Prepare(vm, region, r0, r1);
        // Only the filter call is timed; the Prepare copy stays outside. The rate is size × rounds
        // over the summed time.
        double t = BenchThreadCpuSeconds();
        RunStandardFilter(kind, vm);
        total += BenchThreadCpuSeconds() - t;
    }
    printf("| native %s | %u bytes | %.0f MB/s |\n", name, (unsigned)region.size(),
           region.size() * (double)rounds / total / 1e6);
}

static void Interpreted(const char* name, const Bytes& code, const Bytes& region, uint32_t r0, int rounds) {
    FilterProgram p{};
    // The parsed program's instruction and data buffers are released with FilterCodeFree and
    // FilterBytesFree once timing ends.
    ParseFilterProgram(p, code.data(), (uint32_t)code.size());
    FilterVm vm;
    vm.ensureMemory();
    double total = 0;
    for (int i = 0; i < rounds; i++) {
        Prepare(vm, region, r0, 0);
        double t = BenchThreadCpuSeconds();
        vm.execute(p.instructions.data, p.instructions.length);
        total += BenchThreadCpuSeconds() - t;
    }
    printf("| interpreted %s (%u instructions) | %u bytes | %.1f MB/s |\n", name, p.instructions.length,
           (unsigned)region.size(), region.size() * (double)rounds / total / 1e6);
    FilterCodeFree(p.instructions);
    FilterBytesFree(p.programData);
}

static Bytes X86Program() {
    VmAssembler a;
    // Assembles a loop over positions 0 to size − 4, held in R0; a size of 4 or less jumps
    // straight to done. A byte that is not 0xE8 moves the loop on. After an 0xE8, R3 gets the next
    // position plus R6, the following 32-bit value is rewritten or left as the sign test and the
    // 0x1000000 tests decide, and then R0 skips those four bytes.
    uint32_t loop = a.newLabel(), done = a.newLabel(), skip = a.newLabel(), negative = a.newLabel();
    a.emit(kVmMov, VmReg(0), VmImm(0));
    a.emit(kVmMov, VmReg(2), VmReg(4));
    a.emit(kVmSub, VmReg(2), VmImm(4));
    a.emit(kVmJbe, VmLabel(done));
    a.bind(loop);
    a.emit(kVmCmp, VmReg(0), VmReg(2));
    a.emit(kVmJae, VmLabel(done));
    a.emit(kVmMovzx, VmReg(1), VmMem(0));
    a.emit(kVmInc, VmReg(0));
    a.emit(kVmCmp, VmReg(1), VmImm(0xE8));
    a.emit(kVmJnz, VmLabel(loop));
    a.emit(kVmMov, VmReg(3), VmReg(0));
    a.emit(kVmAdd, VmReg(3), VmReg(6));
    a.emit(kVmMov, VmReg(1), VmMem(0));
    a.emit(kVmTest, VmReg(1), VmReg(1));
    a.emit(kVmJs, VmLabel(negative));
    a.emit(kVmCmp, VmReg(1), VmImm(0x1000000));
    a.emit(kVmJae, VmLabel(skip));
    a.emit(kVmSub, VmReg(1), VmReg(3));
    a.emit(kVmMov, VmMem(0), VmReg(1));
    a.emit(kVmJmp, VmLabel(skip));
    a.bind(negative);
    a.emit(kVmMov, VmReg(5), VmReg(1));
    a.emit(kVmAdd, VmReg(5), VmReg(3));
    a.emit(kVmJs, VmLabel(skip));
    a.emit(kVmAdd, VmReg(1), VmImm(0x1000000));
    a.emit(kVmMov, VmMem(0), VmReg(1));
    a.bind(skip);
    a.emit(kVmAdd, VmReg(0), VmImm(4));
    a.emit(kVmJmp, VmLabel(loop));
    a.bind(done);
    a.emit(kVmRet);
    Bytes code;
    a.assemble(code);
    return code;
}

struct CountingSink : LzSink {
    size_t size = 0;
    void write(const uint8_t*, size_t n) override { size += n; }
};

// Packs at level 3, either through the FilterStage or straight into the encoder. CountingSink
// keeps only the byte count, so nothing packed is stored.
static size_t PackedSize(const Bytes& data, bool filters) {
    LzEncoder encoder(3);
    FilterStage stage(&encoder);
    CountingSink sink;
    if (filters) {
        stage.beginEntry(false, &sink);
        stage.write(data.data(), data.size());
        stage.endEntry();
    } else {
        encoder.beginEntry(false, &sink);
        encoder.write(data.data(), data.size());
        encoder.endEntry();
    }
    return sink.size;
}

// Builds a fixed header for 16-bit stereo, appends the data size little-endian, then adds frames ×
// 4 sample bytes; 400000 frames give 1600000 data bytes, 1600044 in all.
static Bytes Wave(uint32_t frames) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
               1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a'};
    uint32_t dataSize = frames * 4;
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(dataSize >> (8 * i)));
    std::mt19937 rng(1);
    for (uint32_t f = 0; f < frames; f++) {
        for (int c = 0; c < 2; c++) {
            // Each channel is a sine with its own frequency plus 0 to 63 of noise, stored low byte
            // first.
            int v = (int)(9000 * sin(f * 0.013 * (c + 1))) + (int)(rng() % 64);
            b.push_back((uint8_t)v);
            b.push_back((uint8_t)(v >> 8));
        }
    }
    return b;
}

int main(int argc, char** argv) {
    // Rounds default to 50 and are at least 1; the arguments from argv[2] on are files.
    int rounds = argc > 1 ? atoi(argv[1]) : 50;
    if (rounds < 1)
        rounds = 1;
    std::mt19937 rng(7);
    Bytes code = CodeLike(0x3B000, 1);
    Bytes noise(0x1D000);
    for (uint8_t& b : noise)
        b = (uint8_t)rng();
    // Lowercase letters in order, with a byte 2 at every 17th position, for the caseEscape
    // routine.
    Bytes text(0x1D000);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = i % 17 == 0 ? 2 : (uint8_t)('a' + i % 26);

    printf("| Measure | Region | Result |\n|---|---|---|\n");
    Native("x86Calls", kFilterX86Calls, code, 0, 0, rounds);
    Native("x86CallsJumps", kFilterX86CallsJumps, code, 0, 0, rounds);
    Native("ia64Branches", kFilterIa64Branches, code, 0, 0, rounds);
    Native("delta, 4 channels", kFilterDelta, noise, 4, 0, rounds);
    Native("rgbImage, 1200-byte rows", kFilterRgbImage, noise, 1203, 2, rounds);
    Native("audio, 4 channels", kFilterAudio, noise, 4, 0, rounds);
    Native("caseEscape", kFilterCaseEscape, text, 0, 0, rounds);
    // The interpreted run gets rounds / 5 + 1 rounds, so always at least one.
    Interpreted("x86 calls", X86Program(), code, 0, rounds / 5 + 1);

    Bytes coded;
    std::vector<FilterBlock> blocks;
    double t = BenchThreadCpuSeconds();
    // Each round times choosing filter blocks for the code region and forward-encoding every block
    // into coded, which is not cleared between rounds.
    for (int i = 0; i < rounds; i++) {
        ChooseFilters(code.data(), code.size(), blocks);
        for (const FilterBlock& b : blocks)
            EncodeFilterBlock(b, code.data() + b.start, coded);
    }
    printf("| writer: choose + x86 forward | %u bytes | %.0f MB/s |\n", (unsigned)code.size(),
           code.size() * (double)rounds / (BenchThreadCpuSeconds() - t) / 1e6);

    Bytes exe = CodeLike(2000000, 2), wave = Wave(400000);
    printf("\n| Data | LZ level 3 | with filters |\n|---|---|---|\n");
    printf("| call-rich code, %u bytes | %zu | %zu |\n", (unsigned)exe.size(), PackedSize(exe, false), PackedSize(exe, true));
    printf("| 16-bit stereo sound, %u bytes | %zu | %zu |\n", (unsigned)wave.size(), PackedSize(wave, false),
           PackedSize(wave, true));
    // Files that cannot be read are skipped without a message.
    for (int i = 2; i < argc; i++) {
        Bytes data;
        if (!BenchReadFile(argv[i], data))
            continue;
        printf("| %s, %zu bytes | %zu | %zu |\n", argv[i], data.size(), PackedSize(data, false), PackedSize(data, true));
    }
    return 0;
}
