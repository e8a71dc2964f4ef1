/*
 * Moves an entry's bytes from a packed source (the archive file or memory) to an unpacked sink
 * (the output file or memory), counting bytes and keeping a CRC-32 for each side. readPacked
 * follows a split entry into further volumes through the switch callback, and it decrypts only
 * after the packed CRC has been taken. Both reading and writing end with uiCheck, whose clock is
 * file-wide state that ResetUiCheck restarts.
 */
#include "unpack/unpack_io.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "crypt/crc32.h"
#include "platform/disk_file.h"
#include "platform/process.h"

UnpackIo::UnpackIo()
    : packedLeft(0),
      progressOn(true),
      testOnly(false),
      skipUnpackedCrc(false),
      packedCrcOn(false),
      continueInNextVolume(false),
      commandLetter(0),
      volumeFailed(false),
      progressTotal(0),
      entryHeaderPosition(0),
      packedRead(0),
      unpackedWritten(0),
      unpackedCrc(0xFFFFFFFFu),
      packedCrc(0xFFFFFFFFu),
      writeToMemory_(false),
      memoryTarget_(nullptr),
      memoryTargetRoom_(0),
      memoryInput_(nullptr),
      fromMemory_(false),
      archive_(nullptr),
      outputFile_(nullptr),
      decrypt_(nullptr),
      decryptState_(nullptr),
      volumeSwitch_(nullptr),
      volumeContext_(nullptr) {}

void UnpackIo::attach(DiskFile* archive, DiskFile* outputFile) {
    if (archive != nullptr) archive_ = archive;
    if (outputFile != nullptr) outputFile_ = outputFile;
}

void UnpackIo::setMemoryOutput(uint8_t* buffer, uint32_t capacity) {
    writeToMemory_ = true;
    memoryTarget_ = buffer;
    memoryTargetRoom_ = capacity;
}

void UnpackIo::setMemoryInput(const uint8_t* data, size_t size) {
    fromMemory_ = true;
    memoryInput_ = data;
    packedLeft = size;
}

// Each pass reads at most packedLeft bytes. When packedLeft reaches zero and the entry continues,
// the switch callback refills packedLeft and the loop carries on in the next volume.
int32_t UnpackIo::readPacked(uint8_t* buffer, int32_t count) {
    int32_t total = 0;
    int32_t last = 0;
    uint8_t* cursor = buffer;
    while (count > 0) {
        int32_t chunk = (uint64_t)count < packedLeft ? count : (int32_t)packedLeft;
        if (fromMemory_) {
            memcpy(cursor, memoryInput_, (size_t)chunk);
            memoryInput_ += chunk;
            last = chunk;
        } else {
            if (archive_ == nullptr || !archive_->IsOpen()) return -1;
            // Decoders ask again and again once an entry's data has ended: a read
            // of nothing is a system call all the same.
            last = chunk != 0 ? archive_->Read(cursor, chunk) : 0;
            if (last < 0) break;
            // The packed CRC covers the bytes as stored, before the decryption below.
            if (packedCrcOn) packedCrc = Crc32Update(packedCrc, cursor, (size_t)last);
        }
        packedRead += (uint64_t)last;
        cursor += last;
        total += last;
        count -= last;
        packedLeft -= (uint64_t)last;
        // Stops unless this volume's data is used up and the entry goes on in another volume.
        if (packedLeft != 0 || !continueInNextVolume) break;
        if (volumeSwitch_ == nullptr || !volumeSwitch_(*this, volumeContext_)) {
            volumeFailed = true;
            return -1;
        }
    }
    if (archive_ != nullptr && !fromMemory_ && progressOn)
        ShowProgress(progressTotal, (uint64_t)entryHeaderPosition + packedRead);
    int32_t result = total;
    // A failed last read fails the whole call, even after earlier passes placed bytes. Otherwise,
    // with decryption on, 20 bytes read are decrypted as 32.
    if (last == -1) {
        result = -1;
    } else if (decrypt_ != nullptr && total > 0) {
        // Callers ask for multiples of 16 and encrypted data is padded to 16, so the
        // rounded length stays inside the buffer.
        decrypt_(decryptState_, buffer, ((size_t)total + 15) & ~(size_t)15);
    }
    uiCheck();
    return result;
}

void UnpackIo::writeUnpacked(const uint8_t* data, size_t length) {
    if (writeToMemory_) {
        // A block larger than the room left is dropped whole, yet it is still counted and added to
        // the CRC below, as in test-only runs.
        if (length <= memoryTargetRoom_) {
            memcpy(memoryTarget_, data, length);
            memoryTarget_ += length;
            memoryTargetRoom_ -= (uint32_t)length;
        }
    } else if (!testOnly && outputFile_ != nullptr) {
        outputFile_->Write(data, (uint32_t)length);
    }
    unpackedWritten += length;
    if (!skipUnpackedCrc) unpackedCrc = Crc32Update(unpackedCrc, data, length);
    uiCheck();
}

// Reads 64 KiB chunks until readPacked gives 0 or -1; bytes past unpackedSize are read but not
// written.
void UnpackIo::copyStored(uint64_t unpackedSize) {
    const int32_t kChunk = 65536;
    uint8_t* buffer = (uint8_t*)malloc(kChunk);
    if (buffer == nullptr) ReportOutOfMemory();
    uint64_t remaining = unpackedSize;
    for (;;) {
        int32_t n = readPacked(buffer, kChunk);
        if (n <= 0) break;
        size_t take = (uint64_t)n < remaining ? (size_t)n : (size_t)remaining;
        writeUnpacked(buffer, take);
        remaining -= take;
    }
    free(buffer);
}

static bool g_uiClockStarted = false;
static uint32_t g_uiClockStart = 0;

void ResetUiCheck() { g_uiClockStarted = false; }

// The first call only starts the clock, which then never moves, so every call after 100 ms checks.
// Unsigned subtraction survives the tick wrap: a start of 0xFFFFFFF0 and a now of 0x60 give 112.
void uiCheck() {
    uint32_t now = TickCountMs();
    if (!g_uiClockStarted) {
        g_uiClockStarted = true;
        g_uiClockStart = now;
        return;
    }
    if (now - g_uiClockStart > 100) {
        if (g_session.runState != kRunning) HandleUserBreak();
        PumpOneMessage();
    }
}
