// What the filters cost and save on a real corpus: the same files packed by the LZ
// encoder alone and with the FilterStage in front, then both decoded the way
// `kez t` does (DiskFile, UnpackIo, CRC kept, nothing written), CPU time, best of N.
//
//   filter_corpus_bench pack LEVEL plain|filters [solid] OUT FILE...
//                                           one entry per file (solid: one run, as `kez a -s`)
//   filter_corpus_bench compare PLAIN FILTERED [ROUNDS]   decodes both, alternating
//   filter_corpus_bench x86 FILE [ROUNDS]                 the native x86 routine alone
//
// OUT is the bench container of lz_bench (bench_container.h), so `lz_bench unpack` reads
// it too.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bench_util.h"
#include "bench_container.h"
#include "pack/filter_stage.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

int Pack(int level, bool filters, bool solid, const char* outName, int fileCount, char** names) {
    BenchContainerWriter out;
    if (!out.open(outName, (uint32_t)fileCount, solid)) {
        fprintf(stderr, "cannot write %s\n", outName);
        return 1;
    }
    LzEncoder encoder(level);
    FilterStage stage(&encoder);
    uint64_t totalIn = 0, totalOut = 0, blocks = 0;
    double cpu = 0;
    std::vector<uint8_t> data;
    for (int i = 0; i < fileCount; i++) {
        if (!BenchLoadInput(names[i], data))
            return 1;
        out.beginEntry(data);
        bool continues = solid && i > 0;
        double c0 = BenchCpuSeconds();
        if (filters) {
            stage.beginEntry(continues, &out);
            BenchWriteInPieces(stage, data);
            stage.endEntry();
        } else {
            encoder.beginEntry(continues, &out);
            BenchWriteInPieces(encoder, data);
            encoder.endEntry();
        }
        cpu += BenchCpuSeconds() - c0;
        uint64_t packed = encoder.packedSize();
        blocks += filters ? stage.filteredBlocks() : 0;
        out.endEntry(packed);
        totalIn += data.size();
        totalOut += packed;
    }
    bool ok = out.close();
    printf("pack -m%d %s%s: %d entries, %llu -> %llu bytes (%.4f), %llu filtered blocks, %.2f s CPU\n", level,
           filters ? "filters" : "plain", solid ? " solid" : "", fileCount, (unsigned long long)totalIn,
           (unsigned long long)totalOut, totalIn ? (double)totalOut / totalIn : 0.0, (unsigned long long)blocks, cpu);
    return ok ? 0 : 1;
}

BenchDecodeRun DecodeOnce(const char* name) {
    return BenchDecodeOnce(name, LzEncoder::kUnpackVersion, BenchCpuSeconds);
}

// Good when the container holds entries and every one of them checks.
bool Good(const BenchDecodeRun& r) { return r.opened && r.entries > 0 && r.crcGood; }

void PrintRun(const char* label, const BenchDecodeRun& r, double best, double mean) {
    printf("%-8s %llu -> %llu bytes, decode CPU best %.3f s (%.1f MB/s), mean %.3f s, CRC %s\n", label,
           (unsigned long long)r.packed, (unsigned long long)r.size, best, r.size / 1e6 / best, mean,
           Good(r) ? "ok" : "BAD");
}

// Alternates the two files so that a change in the machine's load falls on both. The
// mean is there for clocks that tick coarsely (Wine counts CPU time in steps of tens
// of milliseconds): over many rounds it still comes out right.
int Compare(const char* plainName, const char* filteredName, int rounds) {
    BenchBest plain, filtered;
    double plainSum = 0, filteredSum = 0;
    BenchDecodeRun p, f;
    bool good = true;
    for (int r = 0; r < rounds; r++) {
        p = DecodeOnce(plainName);
        f = DecodeOnce(filteredName);
        good = good && Good(p) && Good(f);
        plain.add(p.cpu);
        filtered.add(f.cpu);
        plainSum += p.cpu;
        filteredSum += f.cpu;
    }
    PrintRun("plain", p, plain.seconds, plainSum / rounds);
    PrintRun("filters", f, filtered.seconds, filteredSum / rounds);
    printf("decode time with filters / without: %.3f (%+.1f %%), means %.3f; size with / without: %.4f\n",
           filtered.seconds / plain.seconds, (filtered.seconds / plain.seconds - 1) * 100, filteredSum / plainSum,
           p.packed ? (double)f.packed / p.packed : 0.0);
    return good ? 0 : 2;
}

// The decoder's work for x86 blocks without the LZ part: the region copied into
// machine memory, then the native routine, over the whole file in writer-sized blocks.
// Each timing covers at least 400 MB, so that coarse clocks still resolve it.
int X86Alone(const char* name, int rounds) {
    std::vector<uint8_t> data;
    if (!BenchReadFile(name, data) || data.empty()) {
        fprintf(stderr, "cannot read %s\n", name);
        return 1;
    }
    const uint32_t block = 0x3B000;
    const int passes = (int)(400000000 / data.size()) + 1;
    FilterVm vm;
    vm.ensureMemory();
    BenchBest copyOnly, copyAndRun;
    uint32_t sum = 0;
    for (int r = 0; r < rounds; r++) {
        for (int withRun = 0; withRun < 2; withRun++) {
            double c0 = BenchCpuSeconds();
            for (int pass = 0; pass < passes; pass++) {
                for (size_t at = 0; at < data.size(); at += block) {
                    uint32_t n = data.size() - at < block ? (uint32_t)(data.size() - at) : block;
                    vm.setMemory(0, data.data() + at, n);
                    if (withRun)
                        X86Decode(vm.memory, (int32_t)n, (uint32_t)at, true);
                    sum += vm.memory[n / 2];
                }
            }
            (withRun ? copyAndRun : copyOnly).add(BenchCpuSeconds() - c0);
        }
    }
    double bytes = (double)data.size() * passes;
    double routine = copyAndRun.seconds - copyOnly.seconds;
    printf("x86 blocks, %d x %zu bytes: copy in %.3f s (%.0f MB/s), routine %.3f s (%.0f MB/s)  [%u]\n", passes,
           data.size(), copyOnly.seconds, bytes / 1e6 / copyOnly.seconds, routine,
           routine > 0 ? bytes / 1e6 / routine : 0.0, sum & 1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && strcmp(argv[1], "pack") == 0 &&
        (strcmp(argv[3], "plain") == 0 || strcmp(argv[3], "filters") == 0)) {
        bool solid = strcmp(argv[4], "solid") == 0;
        int at = solid ? 5 : 4;
        if (argc - at >= 2)
            return Pack(atoi(argv[2]), strcmp(argv[3], "filters") == 0, solid, argv[at], argc - at - 1, argv + at + 1);
    }
    if (argc >= 4 && strcmp(argv[1], "compare") == 0)
        return Compare(argv[2], argv[3], argc > 4 ? atoi(argv[4]) : 3);
    if (argc >= 3 && strcmp(argv[1], "x86") == 0)
        return X86Alone(argv[2], argc > 3 ? atoi(argv[3]) : 3);
    fprintf(stderr,
            "usage: filter_corpus_bench pack LEVEL plain|filters [solid] OUT FILE...\n"
            "       filter_corpus_bench compare PLAIN FILTERED [ROUNDS]\n"
            "       filter_corpus_bench x86 FILE [ROUNDS]\n");
    return 1;
}
