// The pipe every entry's data passes through: packed bytes in (from the archive
// file, or from memory for the comment reader, tools and tests), unpacked bytes out
// (to the output file or to memory), with counting, CRC-32 and the periodic
// user-interface check. The decoders only call readPacked and writeUnpacked.
#pragma once
#include <stddef.h>
#include <stdint.h>

class DiskFile;
class UnpackIo;

// Follows a split entry into the next volume: opens it, checks the finished part's
// packedCrc, reads the entry header and refills the stream's counters.
typedef bool (*VolumeSwitchFn)(UnpackIo& io, void* context);
// Decrypts packed data in place; the length is a multiple of 16.
typedef void (*DecryptFn)(void* state, uint8_t* data, size_t length);

class UnpackIo {
public:
    UnpackIo();

    // Sets either side when not null, leaving the other as it was.
    void attach(DiskFile* archive, DiskFile* outputFile);
    void setMemoryOutput(uint8_t* buffer, uint32_t capacity);
    // Packed bytes come from memory instead of the archive file.
    void setMemoryInput(const uint8_t* data, size_t size);
    // Decrypts packed reads in place; a null function turns decryption off.
    void setDecryption(DecryptFn decrypt, void* state) { decrypt_ = decrypt; decryptState_ = state; }
    void setVolumeSwitch(VolumeSwitchFn switchFn, void* context) { volumeSwitch_ = switchFn; volumeContext_ = context; }

    // Bytes placed in the buffer; 0 at the end of the entry's packed data, -1 on failure.
    int32_t readPacked(uint8_t* buffer, int32_t count);
    void writeUnpacked(const uint8_t* data, size_t length);
    // Copies a stored entry: reads until the packed data ends, writes at most unpackedSize.
    void copyStored(uint64_t unpackedSize);

    // Settings made by the driver before each entry.
    uint64_t packedLeft;
    bool progressOn;
    bool testOnly;
    bool skipUnpackedCrc;
    bool packedCrcOn;              // the entry goes on in another volume: keep packedCrc
    bool continueInNextVolume;
    uint8_t commandLetter;
    bool volumeFailed;
    uint64_t progressTotal;
    int64_t entryHeaderPosition;   // where the current entry's header starts, for progress
    uint64_t packedRead;
    uint64_t unpackedWritten;
    uint32_t unpackedCrc;
    uint32_t packedCrc;

    DiskFile* archive() const { return archive_; }
    DiskFile* outputFile() const { return outputFile_; }

private:
    bool writeToMemory_;
    uint8_t* memoryTarget_;
    uint32_t memoryTargetRoom_;
    const uint8_t* memoryInput_;
    bool fromMemory_;
    DiskFile* archive_;
    DiskFile* outputFile_;
    DecryptFn decrypt_;
    void* decryptState_;
    VolumeSwitchFn volumeSwitch_;
    void* volumeContext_;
};

// Lets the user interface run: after the first 100 ms of the run every call ends a
// cancelled run (HandleUserBreak) and dispatches one waiting message.
void uiCheck();
// Starts the 100 ms clock again (a new run, or tests).
void ResetUiCheck();
