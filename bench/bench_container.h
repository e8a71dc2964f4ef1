// The benches' own container of coded entries: u32 entry count (top bit: one solid
// run), then per entry u64 unpacked size, u64 packed size, u32 CRC-32, the packed
// bytes. Decoding reads it through a DiskFile exactly as extraction reads an archive,
// so time and peak memory are what an extraction needs. Include after bench_util.h.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "crypt/crc32.h"
#include "pack/lz_encoder.h"
#include "platform/disk_file.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

// Writes a container; as an LzSink it takes an encoder's output for the open entry.
class BenchContainerWriter : public LzSink {
public:
    ~BenchContainerWriter() {
        if (f_ != nullptr)
            fclose(f_);
    }

    bool open(const char* name, uint32_t entries, bool solid) {
        f_ = fopen(name, "wb");
        if (f_ == nullptr)
            return false;
        uint32_t count = entries | (solid ? 0x80000000u : 0);
        fwrite(&count, 4, 1, f_);
        return true;
    }

    // The entry's header, its packed size left to endEntry.
    void beginEntry(const std::vector<uint8_t>& data) {
        headerAt_ = ftell(f_);
        uint64_t size = data.size(), packed = 0;
        uint32_t crc = Crc32Update(0xFFFFFFFFu, data.data(), data.size()) ^ 0xFFFFFFFFu;
        fwrite(&size, 8, 1, f_);
        fwrite(&packed, 8, 1, f_);
        fwrite(&crc, 4, 1, f_);
    }

    void write(const uint8_t* p, size_t n) override { fwrite(p, 1, n, f_); }

    void endEntry(uint64_t packed) {
        long endAt = ftell(f_);
        fseek(f_, headerAt_ + 8, SEEK_SET);
        fwrite(&packed, 8, 1, f_);
        fseek(f_, endAt, SEEK_SET);
    }

    // False when anything failed to reach the file.
    bool close() {
        bool ok = ferror(f_) == 0;
        ok = fclose(f_) == 0 && ok;
        f_ = nullptr;
        return ok;
    }

private:
    FILE* f_ = nullptr;
    long headerAt_ = 0;
};

// Feeds a whole file to an encoder in 1 MiB pieces, as `kez a` reads files.
template <class Encoder>
void BenchWriteInPieces(Encoder& encoder, const std::vector<uint8_t>& data) {
    const size_t piece = 1 << 20;
    for (size_t at = 0; at < data.size(); at += piece)
        encoder.write(data.data() + at, data.size() - at < piece ? data.size() - at : piece);
}

struct BenchDecodeRun {
    bool opened = false;
    uint32_t entries = 0;
    double wall = 0;
    double cpu = 0;
    uint64_t size = 0;
    uint64_t packed = 0;
    bool crcGood = true;  // every entry's CRC and size as stored
};

// One decode of every entry of the container (no output, CRC kept), timed from the
// first entry header on; cpuClock gives the CPU figure.
inline BenchDecodeRun BenchDecodeOnce(const char* name, uint32_t unpackVersion, double (*cpuClock)()) {
    BenchDecodeRun run;
    DiskFile file;
    if (!file.Open(name, nullptr, false, false)) {
        fprintf(stderr, "cannot open %s\n", name);
        return run;
    }
    run.opened = true;
    UnpackIo io;
    io.attach(&file, nullptr);
    io.progressOn = false;
    io.testOnly = true;
    LzDecoder decoder(io);
    uint32_t count = 0;
    file.Read(&count, 4);
    bool solidRun = (count & 0x80000000u) != 0;
    count &= 0x7FFFFFFFu;
    run.entries = count;
    double t0 = BenchWallSeconds(), c0 = cpuClock();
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
        decoder.decodeFile(unpackVersion, solidRun && i > 0);
        if ((io.unpackedCrc ^ 0xFFFFFFFFu) != crc || io.unpackedWritten != size)
            run.crcGood = false;
        run.size += size;
        run.packed += packed;
        file.Seek(dataAt + (int64_t)packed, kSeekBegin);
    }
    run.wall = BenchWallSeconds() - t0;
    run.cpu = cpuClock() - c0;
    file.Close();
    return run;
}

// `unpack IN [ROUNDS]` of the LZ and PPM benches: best of ROUNDS decodes, one line.
inline int BenchUnpackCommand(const char* inName, int rounds, uint32_t unpackVersion) {
    double best = 1e9, bestCpu = 1e9;
    uint64_t total = 0;
    bool allGood = true;
    for (int r = 0; r < rounds; r++) {
        BenchDecodeRun run = BenchDecodeOnce(inName, unpackVersion, BenchCpuSeconds);
        if (!run.opened)
            return 1;
        if (run.wall < best)
            best = run.wall;
        if (run.cpu < bestCpu)
            bestCpu = run.cpu;
        total = run.size;
        allGood = allGood && run.crcGood;
    }
    printf("unpack: %llu bytes, best %.3f s (CPU %.3f s), %.1f MB/s, CRC %s, peak RSS %.1f MiB\n",
           (unsigned long long)total, best, bestCpu, total / 1e6 / bestCpu, allGood ? "ok" : "BAD",
           BenchPeakRssMiB());
    return allGood ? 0 : 2;
}
