// LZ encoder and decoder throughput, ratio and decoding memory.
//
//   lz_bench pack LEVEL [solid] OUT FILE...   packs the files as entries into OUT
//   lz_bench unpack IN [ROUNDS]               decodes every entry of IN (no output
//                                             file, CRC kept), best of ROUNDS
//
// OUT is a bench-only container: u32 entry count (top bit: solid), then per entry u64 unpacked size,
// u64 packed size, u32 CRC-32, the packed bytes. Decoding reads it through a
// DiskFile exactly as extraction reads an archive, so the peak resident size shown
// is what an extraction needs.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <chrono>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <vector>

#include "crypt/crc32.h"
#include "pack/lz_encoder.h"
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
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Process CPU time where the system gives it (other load on the machine then
// matters less); wall time elsewhere.
static double CpuNow() {
#ifdef _WIN32
    return Now();
#else
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
#endif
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

struct FileSink : LzSink {
    FILE* f;
    void write(const uint8_t* p, size_t n) override { fwrite(p, 1, n, f); }
};

static int Pack(int level, bool solid, const char* outName, int count, char** names) {
    FILE* out = fopen(outName, "wb");
    if (out == nullptr) return 1;
    uint32_t n = (uint32_t)count | (solid ? 0x80000000u : 0);
    fwrite(&n, 4, 1, out);
    LzEncoder encoder(level);
    uint64_t totalIn = 0, totalOut = 0;
    double seconds = 0;
    for (int i = 0; i < count; i++) {
        std::vector<uint8_t> data;
        if (!ReadWhole(names[i], data)) {
            fprintf(stderr, "cannot read %s\n", names[i]);
            return 1;
        }
        long headerAt = ftell(out);
        uint64_t size = data.size(), packed = 0;
        uint32_t crc = Crc32Update(0xFFFFFFFFu, data.data(), data.size()) ^ 0xFFFFFFFFu;
        fwrite(&size, 8, 1, out);
        fwrite(&packed, 8, 1, out);
        fwrite(&crc, 4, 1, out);
        FileSink sink;
        sink.f = out;
        double t0 = Now();
        encoder.beginEntry(solid && i > 0, &sink);
        for (size_t at = 0; at < data.size(); at += 1 << 20)
            encoder.write(data.data() + at, data.size() - at < (1u << 20) ? data.size() - at : 1u << 20);
        encoder.endEntry();
        seconds += Now() - t0;
        packed = encoder.packedSize();
        long endAt = ftell(out);
        fseek(out, headerAt + 8, SEEK_SET);
        fwrite(&packed, 8, 1, out);
        fseek(out, endAt, SEEK_SET);
        totalIn += size;
        totalOut += packed;
    }
    fclose(out);
    printf("pack -m%d%s: %llu -> %llu bytes (%.4f), %.2f s, %.1f MB/s\n", level, solid ? " solid" : "",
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
            decoder.decodeFile(LzEncoder::kUnpackVersion, solidRun && i > 0);
            if ((io.unpackedCrc ^ 0xFFFFFFFFu) != crc || io.unpackedWritten != size) allGood = false;
            total += size;
            file.Seek(dataAt + (int64_t)packed, kSeekBegin);
        }
        double t = Now() - t0, c = CpuNow() - c0;
        if (t < best) best = t;
        if (c < bestCpu) bestCpu = c;
        file.Close();
    }
    double peakMiB = 0;
#ifndef _WIN32
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    peakMiB = usage.ru_maxrss / 1024.0;
#endif
    printf("unpack: %llu bytes, best %.3f s (CPU %.3f s), %.1f MB/s, CRC %s, peak RSS %.1f MiB\n",
           (unsigned long long)total, best, bestCpu, total / 1e6 / bestCpu, allGood ? "ok" : "BAD",
           peakMiB);
    return allGood ? 0 : 2;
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
    if (argc >= 3 && strcmp(argv[1], "unpack") == 0) return Unpack(argv[2], argc > 3 ? atoi(argv[3]) : 3);
    fprintf(stderr, "usage: lz_bench pack LEVEL [solid] OUT FILE... | lz_bench unpack IN [ROUNDS]\n");
    return 1;
}
