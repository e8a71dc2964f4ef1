// A solid LZ run packed on several threads. The run is cut into units of about
// kUnitBytes: whole files, or one piece of a file larger than that. A unit after
// the first starts detached (pack/lz_encoder.h): its bytes depend only on its data
// and the window bytes before it, so every unit can be packed by any thread and the
// archive is the same whatever the thread count.
//
// Units are read in run order (each reader waits for the one before, which hands
// on the window bytes and the CRC of a file in pieces), then packed in parallel;
// the caller takes each file's pieces in order with NextPiece.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/text_encoding.h"

class OrderedPool;

struct SolidFile {
    const char* name;
    const WideChar* wideName;  // null: none
    uint64_t size;             // 0: not packed here (a folder or an empty file)
};

struct SolidPiece {
    enum Outcome { kPacked, kCannotOpen, kChanged, kCancelled };
    Outcome outcome;
    uint32_t systemError;        // kCannotOpen: why
    bool solidHeader;            // the entry's header carries the solid flag
    bool last;                   // the file's last piece
    uint32_t crc;                // last: the whole file's CRC-32
    std::vector<uint8_t> bytes;  // packed bytes of this piece
};

class SolidPacker {
public:
    // Units of 8 MiB keep both threads busy to the end of a run of some 100 MB; the
    // cuts cost nothing measurable (the tables restart, the window stays).
    static const uint64_t kUnitBytes = 8u << 20;

    // progress: counts the bytes read.
    SolidPacker(int level, int threads, const std::vector<SolidFile>& files, std::atomic<uint64_t>* progress);
    ~SolidPacker();
    SolidPacker(const SolidPacker&) = delete;
    SolidPacker& operator=(const SolidPacker&) = delete;

    void Start();
    // The next piece of file (which must have size > 0), in order: file by file,
    // a file's pieces one after another. idle runs while it waits.
    void NextPiece(size_t file, SolidPiece& piece, void (*idle)());
    OrderedPool& Pool();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
