// What cutting costs: a file packed as a solid run of equal entries, plain and cut
// into groups that start with a detached entry; and as one entry, plain and cut
// into pieces. One thread throughout: this measures size and the work a cut adds
// (history bytes, priming, filter numbering), not the speed-up of packing the
// groups at once. Every packed form is decoded and compared.
//
//   detach_bench FILE [LEVELS] [ENTRY_KIB] [CUT_MIB]     e.g. detach_bench corpus "1 3" 1024 16
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "pack/window_history.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct VectorSink : LzSink {
    Bytes data;
    void write(const uint8_t* p, size_t n) override { data.insert(data.end(), p, p + n); }
};

bool DecodesTo(LzDecoder& decoder, UnpackIo& io, const Bytes& packed, const uint8_t* plain, size_t size, bool solid) {
    Bytes out(size + 1);
    io.setMemoryInput(packed.data(), packed.size());
    io.setMemoryOutput(out.data(), (uint32_t)out.size());
    io.unpackedWritten = 0;
    decoder.expectedSize = size;
    decoder.decodeFile(LzEncoder::kUnpackVersion, solid);
    return io.unpackedWritten == size && memcmp(out.data(), plain, size) == 0;
}

struct Result {
    uint64_t packed = 0;
    double seconds = 0;
    double historySeconds = 0;  // window bytes of the entries before a cut
    double primeSeconds = 0;    // beginDetachedEntry / beginPiece
    bool decoded = true;
};

// A solid run of entries of entrySize bytes; with cut, a group starts at the first
// entry boundary at or after every cut bytes.
Result PackRun(int level, const Bytes& data, size_t entrySize, size_t cut) {
    Result r;
    LzEncoder encoder(level);
    FilterStage stage(&encoder);
    UnpackIo io;
    LzDecoder decoder(io);
    WindowHistory history;
    size_t nextCut = cut;
    for (size_t at = 0; at < data.size(); at += entrySize) {
        size_t n = data.size() - at < entrySize ? data.size() - at : entrySize;
        size_t next = at + n;
        bool detachNext = cut != 0 && next < data.size() && next >= nextCut;
        VectorSink sink;
        double t0 = BenchThreadCpuSeconds();
        if (cut != 0 && at != 0 && at >= nextCut) {
            while (nextCut <= at)
                nextCut += cut;
            double p0 = BenchThreadCpuSeconds();
            stage.beginDetachedEntry(history.data(), history.size(), &sink);
            r.primeSeconds += BenchThreadCpuSeconds() - p0;
        } else {
            stage.beginEntry(at != 0, &sink);
        }
        stage.write(data.data() + at, n);
        stage.endEntry(detachNext);
        r.seconds += BenchThreadCpuSeconds() - t0;
        if (cut != 0) {
            double h0 = BenchThreadCpuSeconds();
            history.addEntry(data.data() + at, 0, n);
            r.historySeconds += BenchThreadCpuSeconds() - h0;
        }
        r.packed += sink.data.size();
        r.decoded = r.decoded && DecodesTo(decoder, io, sink.data, data.data() + at, n, at != 0);
    }
    return r;
}

// The whole file as one entry; with cut (a multiple of the segment size), pieces.
Result PackOne(int level, const Bytes& data, size_t cut) {
    Result r;
    LzEncoder encoder(level);
    FilterStage stage(&encoder);
    VectorSink sink;
    FilterRecordWriter numbering = FilterStage::NumberingAtStart(false);
    Bytes window;
    for (size_t at = 0; at < data.size(); at += (cut != 0 ? cut : data.size())) {
        size_t n = cut != 0 && data.size() - at > cut ? cut : data.size() - at;
        double t0 = BenchThreadCpuSeconds();
        if (at == 0) {
            stage.beginEntry(false, &sink);
        } else {
            // What the thread handing out pieces does: follow the segments before.
            double h0 = BenchThreadCpuSeconds();
            for (size_t s = at - cut; s < at; s += FilterStage::kSegment) {
                window.clear();
                FilterStage::FollowSegment(data.data() + s, FilterStage::kSegment, s, false, numbering, &window);
            }
            r.historySeconds += BenchThreadCpuSeconds() - h0;
            double p0 = BenchThreadCpuSeconds();
            stage.beginPiece(at, window.data(), window.size(), numbering, &sink);
            r.primeSeconds += BenchThreadCpuSeconds() - p0;
        }
        stage.write(data.data() + at, n);
        if (at + n < data.size())
            stage.endPiece();
        else
            stage.endEntry();
        r.seconds += BenchThreadCpuSeconds() - t0;
    }
    r.packed = sink.data.size();
    UnpackIo io;
    LzDecoder decoder(io);
    r.decoded = DecodesTo(decoder, io, sink.data, data.data(), data.size(), false);
    return r;
}

void Show(const char* what, const Result& plain, const Result& cut, int cuts) {
    printf("  %-22s plain %11llu B %7.2f s | cut %11llu B (%+.2f %%) %7.2f s | %d cuts: history %.3f s, priming %.3f s (%.1f ms a cut)%s\n",
           what, (unsigned long long)plain.packed, plain.seconds, (unsigned long long)cut.packed,
           100.0 * ((double)cut.packed - (double)plain.packed) / (double)plain.packed, cut.seconds, cuts,
           cut.historySeconds, cut.primeSeconds, cuts > 0 ? 1000.0 * cut.primeSeconds / cuts : 0.0,
           plain.decoded && cut.decoded ? "" : "  DECODING FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: detach_bench FILE [LEVELS] [ENTRY_KIB] [CUT_MIB]\n");
        return 2;
    }
    Bytes data;
    if (!BenchLoadInput(argv[1], data))
        return 1;
    std::string levels = argc > 2 ? argv[2] : "1 3";
    size_t entrySize = (size_t)(argc > 3 ? atoi(argv[3]) : 1024) << 10;
    size_t cut = (size_t)(argc > 4 ? atoi(argv[4]) : 16) << 20;
    if (entrySize == 0 || cut == 0 || cut % FilterStage::kSegment != 0) {
        fprintf(stderr, "entry size must be positive, the cut a multiple of %zu MiB\n", FilterStage::kSegment >> 20);
        return 2;
    }
    printf("%s: %zu bytes, entries of %zu KiB, cut every %zu MiB\n", argv[1], data.size(), entrySize >> 10,
           cut >> 20);
    int cuts = (int)((data.size() - 1) / cut);
    bool ok = true;
    for (const char* p = levels.c_str(); *p != 0; p++) {
        if (*p < '1' || *p > '5')
            continue;
        int level = *p - '0';
        printf("level %d\n", level);
        Result a = PackRun(level, data, entrySize, 0), b = PackRun(level, data, entrySize, cut);
        Show("solid run, groups", a, b, cuts);
        Result c = PackOne(level, data, 0), d = PackOne(level, data, cut);
        Show("one entry, pieces", c, d, cuts);
        ok = ok && a.decoded && b.decoded && c.decoded && d.decoded;
        fflush(stdout);
    }
    return ok ? 0 : 1;
}
