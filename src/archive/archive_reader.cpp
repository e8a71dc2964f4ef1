/*
 * Binds an archive to an open file. CheckArchive finds the signature, either at the start or by
 * scanning a window after it, then reads the main header through ReadNextHeader and notes the
 * solid, comment and encrypted-header flags. FindBlock and FindSubBlock walk forward one block at
 * a time: each reads a header and then lets SkipToNextBlock jump to the nextBlock that header
 * computed. ReadNextHeader shares and overwrites blockStart and nextBlock, so code that reads
 * ahead must save and restore them, as CheckArchive does after scanning the sub-blocks.
 */
#include "archive/archive_reader.h"

#include <stdlib.h>
#include <string.h>

#include "archive/block_header.h"
#include "base/error_report.h"
#include "base/message_ids.h"

// A null options pointer falls back to ownOptions, which the destructor wipes; the memsets give
// every header record a known empty state before the first read.
ArchiveReader::ArchiveReader(ExtractOptions* givenOptions)
    : options(givenOptions != nullptr ? givenOptions : &ownOptions),
      currentType(0),
      blockStart(0),
      nextBlock(0),
      solid(false),
      hasComment(false),
      headersEncrypted(false),
      sfxOffset(0),
      brokenHeader(false),
      headerChecksum(0) {
    memset(headerSalt, 0, sizeof(headerSalt));
    memset(mark, 0, sizeof(mark));
    memset(&block, 0, sizeof(block));
    memset(&mainHead, 0, sizeof(mainHead));
    // The main header starts with its fixed type and size, so FirstBlockPosition is defined before
    // any header is read: with sfxOffset 0 it yields kSignatureSize + 13.
    mainHead.type = kBlockMain;
    mainHead.headSize = kMainHeaderSize;
    memset(&endHead, 0, sizeof(endHead));
    ClearEntryHead(entry);
    ClearEntryHead(subBlock);
}

ArchiveReader::~ArchiveReader() {
    entry.subData.Free();
    subBlock.subData.Free();
    ownOptions.Wipe();
}

bool ArchiveReader::OpenArchive(const char* name, const WideChar* wideName) {
    if (!OpenOrReport(name, wideName)) return false;
    if (!CheckArchive(false)) {
        ReportErrorId(kMsgUnknownFormat, Name());
        Close();
        return false;
    }
    return true;
}

bool ArchiveReader::CheckArchive(bool tolerateBadMainHeader) {
    headersEncrypted = false;
    // A plain archive matches on these first bytes, and sfxOffset stays 0.
    if (Read(mark, kSignatureSize) < kSignatureSize) return false;
    sfxOffset = 0;
    if (!MatchesSignature(mark)) {
        // Otherwise an archive may be appended to a module: the next window is scanned, testing
        // the first byte before the full match, and a hit at i gives sfxOffset = start + i.
        uint8_t* window = (uint8_t*)malloc(kSignatureSearchWindow + 16);
        if (window == nullptr) ReportOutOfMemory();
        int64_t start = Tell();
        int count = Read(window, kSignatureSearchWindow);
        for (int i = 0; i + kSignatureSize <= count; i++) {
            if (window[i] == 0x4B && MatchesSignature(window + i)) {
                sfxOffset = (uint32_t)(start + i);
                SeekOrFail(sfxOffset, kSeekBegin);
                Read(mark, kSignatureSize);
                break;
            }
        }
        free(window);
        // start already lies past the first signature read, so a found offset is never 0; 0 here
        // means no match in the window.
        if (sfxOffset == 0) return false;
    }

    // A signature that is not followed by a main header is no archive.
    if (ReadNextHeader(*this) == 0 || currentType != kBlockMain) return false;
    // On success the position is left just after the main header, where callers expect it.
    SkipToNextBlock();
    if (headerChecksum != mainHead.headCrc) {
        ReportErrorId(kMsgArchiveHeaderCorrupt, Name());
        if (!tolerateBadMainHeader) return false;
    }
    solid = (mainHead.flags & kMainSolid) != 0;
    hasComment = (mainHead.flags & kMainOldComment) != 0;
    headersEncrypted = (mainHead.flags & kMainEncryptedHeaders) != 0;
    // Encryption versions above 36 are refused with a warning exit code and no message.
    if (mainHead.encryptVersion > 36) {
        RecordExitCode(kExitWarning);
        return false;
    }

    // Sub-blocks right after the main header: a comment among them counts too.
    int64_t position = Tell();
    // The lookahead below overwrites these cursor fields; they are restored with the file
    // position, so it leaves no trace.
    int64_t savedStart = blockStart;
    int64_t savedNext = nextBlock;
    while (ReadNextHeader(*this) != 0 && currentType == kBlockSub) {
        if (strcmp(subBlock.name, "CMT") == 0) hasComment = true;
        SkipToNextBlock();
    }
    blockStart = savedStart;
    nextBlock = savedNext;
    SeekOrFail(position, kSeekBegin);
    return true;
}

void ArchiveReader::CheckVolume(bool tolerateBadMainHeader) {
    if (!CheckArchive(tolerateBadMainHeader)) {
        ReportErrorId(kMsgUnknownFormat, Name());
        AbortRun(kExitFatal);
    }
}

void ArchiveReader::SkipToNextBlock() {
    // A damaged size may point far beyond the file, where some file systems refuse
    // to seek at all; the end of the file reads the same: nothing more is there.
    int64_t size = FileSize();
    // For example, nextBlock 5000 in a 3000-byte file seeks to 3000, where the next ReadNextHeader
    // reads nothing and returns 0.
    SeekOrFail(nextBlock < size ? nextBlock : size, kSeekBegin);
}

int ArchiveReader::FindBlock(uint32_t type) {
    // count only paces uiCheck, which runs once every 128 headers skipped.
    for (uint32_t count = 1;; count++) {
        int size = ReadNextHeader(*this);
        if (size == 0) return 0;
        // A search for the end block itself still returns that block; a search for any other type
        // stops there with 0.
        if (type != kBlockEnd && currentType == kBlockEnd) return 0;
        if (currentType == type) return size;
        SkipToNextBlock();
        if (count % 128 == 0) uiCheck();
    }
}

// Unlike FindBlock, this search always stops at the end block, and names are compared
// case-sensitively.
int ArchiveReader::FindSubBlock(const char* name) {
    for (;;) {
        int size = ReadNextHeader(*this);
        if (size == 0 || currentType == kBlockEnd) return 0;
        if (currentType == kBlockSub && strcmp(subBlock.name, name) == 0) return size;
        SkipToNextBlock();
    }
}
