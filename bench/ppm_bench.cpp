// PPM coding throughput and ratio, decoded through the LZ decoder exactly as an
// extraction does.
//
//   ppm_bench pack ORDER MEGABYTES OUT FILE...   packs each file as one PPM entry
//                                                (a solid run: one model for all)
//   ppm_bench unpack IN [ROUNDS]                 decodes every entry of IN (no output
//                                                file, CRC kept), best of ROUNDS
//
// OUT is the container of lz_bench: u32 entry count (top bit: solid), then per entry
// u64 unpacked size, u64 packed size, u32 CRC-32, the packed bytes.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <vector>

#include "crypt/crc32.h"
#include "pack/ppm_encoder.h"
#include "platform/disk_file.h"
#include "ui/ui_seam.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

// A silent console front: the bench has no dialogs.
void PaneInfo(const char*, ...) {}
void PaneErrorV(const char* format, va_list args) { vfprintf(stderr, format, args); fputc('\n', stderr); }
void PaneError(const char* format, ...) {
    if (format == nullptr) return;
    va_list a;
    va_start(a, format);
    PaneErrorV(format, a);
    va_end(a);
}
bool ShowEntryNotice(const char*, bool) { return true; }
void ShowProgress(uint64_t, uint64_t) {}
void PumpOneMessage() {}
void FinishAfterFatal() {}
void AskReplace(char* answer, char*, uint32_t, uint32_t) { *answer = 'N'; }
bool AskPassword(char*, const char*) { return false; }
int AskNextVolume(char*) { return 0; }
int ShowMessageBox(const char*, const char*, uint32_t) { return kAnswerCancel; }

static double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static double CpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static bool ReadWhole(const char* name, std::vector<uint8_t>& data) {
    FILE* f = fopen(name, "rb");
    if (f == nullptr) return false;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    data.resize((size_t)n);
    bool ok = n == 0 || fread(data.data(), 1, (size_t)n, f) == (size_t)n;
    fclose(f);
    return ok;
}

static int Pack(uint32_t order, uint32_t megabytes, const char* outName, int count, char** names) {
    FILE* out = fopen(outName, "wb");
    if (out == nullptr) return 1;
    uint32_t n = (uint32_t)count | 0x80000000u;
    fwrite(&n, 4, 1, out);
    PpmEncoder encoder;
    // Threshold experiments: PPM_MATCH and PPM_RUN override the shortest match and run.
    if (getenv("PPM_MATCH")) encoder.matchThreshold = (uint32_t)atoi(getenv("PPM_MATCH"));
    if (getenv("PPM_RUN")) encoder.runThreshold = (uint32_t)atoi(getenv("PPM_RUN"));
    uint64_t totalIn = 0, totalOut = 0;
    double seconds = 0;
    for (int i = 0; i < count; i++) {
        std::vector<uint8_t> data;
        if (!ReadWhole(names[i], data)) {
            fprintf(stderr, "cannot read %s\n", names[i]);
            return 1;
        }
        uint64_t size = data.size();
        uint32_t crc = Crc32Update(0xFFFFFFFFu, data.data(), data.size()) ^ 0xFFFFFFFFu;
        double t0 = Now();
        BitWriter w;
        encoder.beginEntry(i > 0);
        encoder.beginBlock(w, i == 0, order, megabytes,
                           i == 0 ? PpmEncoder::chooseEscape(data.data(), data.size()) : -1);
        if (!encoder.write(data.data(), data.size()) || !encoder.endBlock(PpmEncoder::kEndOfEntry)) {
            fprintf(stderr, "model failure in %s\n", names[i]);
            return 1;
        }
        w.finish();
        seconds += Now() - t0;
        uint64_t packed = w.size();
        fwrite(&size, 8, 1, out);
        fwrite(&packed, 8, 1, out);
        fwrite(&crc, 4, 1, out);
        fwrite(w.data(), 1, w.size(), out);
        totalIn += size;
        totalOut += packed;
    }
    fclose(out);
    printf("pack order %u, %u MB: %llu -> %llu bytes (%.4f), %.2f s, %.1f MB/s\n", order, megabytes,
           (unsigned long long)totalIn, (unsigned long long)totalOut, totalIn ? (double)totalOut / totalIn : 0.0,
           seconds, totalIn / 1e6 / seconds);
    return 0;
}

static int Unpack(const char* inName, int rounds) {
    double best = 1e9, bestCpu = 1e9;
    uint64_t total = 0;
    bool allGood = true;
    for (int r = 0; r < rounds; r++) {
        DiskFile file;
        if (!file.Open(inName, nullptr, false, false)) {
            fprintf(stderr, "cannot open %s\n", inName);
            return 1;
        }
        UnpackIo io;
        io.attach(&file, nullptr);
        io.progressOn = false;
        io.testOnly = true;
        LzDecoder decoder(io);
        uint32_t count = 0;
        file.Read(&count, 4);
        bool solidRun = (count & 0x80000000u) != 0;
        count &= 0x7FFFFFFFu;
        double t0 = Now(), c0 = CpuNow();
        total = 0;
        for (uint32_t i = 0; i < count; i++) {
            uint64_t size = 0, packed = 0;
            uint32_t crc = 0;
            file.Read(&size, 8);
            file.Read(&packed, 8);
            file.Read(&crc, 4);
            int64_t dataAt = file.Tell();
            io.packedLeft = packed;
            io.unpackedCrc = 0xFFFFFFFFu;
            io.unpackedWritten = 0;
            decoder.expectedSize = size;
            decoder.decodeFile(29, solidRun && i > 0);
            if ((io.unpackedCrc ^ 0xFFFFFFFFu) != crc || io.unpackedWritten != size) allGood = false;
            total += size;
            file.Seek(dataAt + (int64_t)packed, kSeekBegin);
        }
        double t = Now() - t0, c = CpuNow() - c0;
        if (t < best) best = t;
        if (c < bestCpu) bestCpu = c;
        file.Close();
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("unpack: %llu bytes, best %.3f s (CPU %.3f s), %.1f MB/s, CRC %s, peak RSS %.1f MiB\n",
           (unsigned long long)total, best, bestCpu, total / 1e6 / bestCpu, allGood ? "ok" : "BAD",
           usage.ru_maxrss / 1024.0);
    return allGood ? 0 : 2;
}

int main(int argc, char** argv) {
    if (argc >= 6 && strcmp(argv[1], "pack") == 0)
        return Pack((uint32_t)atoi(argv[2]), (uint32_t)atoi(argv[3]), argv[4], argc - 5, argv + 5);
    if (argc >= 3 && strcmp(argv[1], "unpack") == 0) return Unpack(argv[2], argc > 3 ? atoi(argv[3]) : 3);
    fprintf(stderr, "usage: ppm_bench pack ORDER MEGABYTES OUT FILE... | ppm_bench unpack IN [ROUNDS]\n");
    return 1;
}
