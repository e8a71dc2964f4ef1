// LZ encoder and decoder throughput, ratio and decoding memory.
//
//   lz_bench pack LEVEL [solid] OUT FILE...   packs the files as entries into OUT
//   lz_bench unpack IN [ROUNDS]               decodes every entry of IN (no output
//                                             file, CRC kept), best of ROUNDS
//
// OUT is the bench container (bench_container.h), read through a DiskFile exactly as
// extraction reads an archive, so the peak resident size shown is what an extraction
// needs.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bench_util.h"
#include "bench_container.h"

static int Pack(int level, bool solid, const char* outName, int count, char** names) {
    BenchContainerWriter out;
    if (!out.open(outName, (uint32_t)count, solid)) return 1;
    LzEncoder encoder(level);
    uint64_t totalIn = 0, totalOut = 0;
    double seconds = 0;
    for (int i = 0; i < count; i++) {
        std::vector<uint8_t> data;
        if (!BenchLoadInput(names[i], data)) return 1;
        out.beginEntry(data);
        double t0 = BenchWallSeconds();
        encoder.beginEntry(solid && i > 0, &out);
        BenchWriteInPieces(encoder, data);
        encoder.endEntry();
        seconds += BenchWallSeconds() - t0;
        uint64_t packed = encoder.packedSize();
        out.endEntry(packed);
        totalIn += data.size();
        totalOut += packed;
    }
    out.close();
    printf("pack -m%d%s: %llu -> %llu bytes (%.4f), %.2f s, %.1f MB/s\n", level, solid ? " solid" : "",
           (unsigned long long)totalIn, (unsigned long long)totalOut, totalIn ? (double)totalOut / totalIn : 0.0,
           seconds, totalIn / 1e6 / seconds);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 5 && strcmp(argv[1], "pack") == 0) {
        int level = atoi(argv[2]);
        int at = 3;
        bool solid = false;
        if (strcmp(argv[at], "solid") == 0) {
            solid = true;
            at++;
        }
        return Pack(level, solid, argv[at], argc - at - 1, argv + at + 1);
    }
    if (argc >= 3 && strcmp(argv[1], "unpack") == 0) return BenchUnpackCommand(argv[2], argc > 3 ? atoi(argv[3]) : 3, LzEncoder::kUnpackVersion);
    fprintf(stderr, "usage: lz_bench pack LEVEL [solid] OUT FILE... | lz_bench unpack IN [ROUNDS]\n");
    return 1;
}
