// PPM coding throughput and ratio, decoded through the LZ decoder exactly as an
// extraction does.
//
//   ppm_bench pack ORDER MEGABYTES OUT FILE...   packs each file as one PPM entry
//                                                (a solid run: one model for all)
//   ppm_bench unpack IN [ROUNDS]                 decodes every entry of IN (no output
//                                                file, CRC kept), best of ROUNDS
//
// OUT is the bench container of lz_bench (bench_container.h).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bench_util.h"
#include "bench_container.h"
#include "pack/ppm_encoder.h"

static int Pack(uint32_t order, uint32_t megabytes, const char* outName, int count, char** names) {
    BenchContainerWriter out;
    if (!out.open(outName, (uint32_t)count, true)) return 1;
    PpmEncoder encoder;
    // Threshold experiments: PPM_MATCH and PPM_RUN override the shortest match and run.
    if (getenv("PPM_MATCH")) encoder.matchThreshold = (uint32_t)atoi(getenv("PPM_MATCH"));
    if (getenv("PPM_RUN")) encoder.runThreshold = (uint32_t)atoi(getenv("PPM_RUN"));
    uint64_t totalIn = 0, totalOut = 0;
    double seconds = 0;
    for (int i = 0; i < count; i++) {
        std::vector<uint8_t> data;
        if (!BenchLoadInput(names[i], data)) return 1;
        double t0 = BenchWallSeconds();
        BitWriter w;
        encoder.beginEntry(i > 0);
        encoder.beginBlock(w, i == 0, order, megabytes,
                           i == 0 ? PpmEncoder::chooseEscape(data.data(), data.size()) : -1);
        if (!encoder.write(data.data(), data.size()) || !encoder.endBlock(PpmEncoder::kEndOfEntry)) {
            fprintf(stderr, "model failure in %s\n", names[i]);
            return 1;
        }
        w.finish();
        seconds += BenchWallSeconds() - t0;
        uint64_t packed = w.size();
        out.beginEntry(data);
        out.write(w.data(), w.size());
        out.endEntry(packed);
        totalIn += data.size();
        totalOut += packed;
    }
    out.close();
    printf("pack order %u, %u MB: %llu -> %llu bytes (%.4f), %.2f s, %.1f MB/s\n", order, megabytes,
           (unsigned long long)totalIn, (unsigned long long)totalOut, totalIn ? (double)totalOut / totalIn : 0.0,
           seconds, totalIn / 1e6 / seconds);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 6 && strcmp(argv[1], "pack") == 0)
        return Pack((uint32_t)atoi(argv[2]), (uint32_t)atoi(argv[3]), argv[4], argc - 5, argv + 5);
    if (argc >= 3 && strcmp(argv[1], "unpack") == 0) return BenchUnpackCommand(argv[2], argc > 3 ? atoi(argv[3]) : 3, 29);
    fprintf(stderr, "usage: ppm_bench pack ORDER MEGABYTES OUT FILE... | ppm_bench unpack IN [ROUNDS]\n");
    return 1;
}
