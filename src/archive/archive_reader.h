// The archive attached to a file: signature search, main header test, and the
// cursor over the archive's blocks. ReadNextHeader (block_header.h) reads the block
// at the current position; the operations here move from block to block.
#pragma once
#include <stdint.h>

#include "archive/archive_format.h"
#include "archive/extract_options.h"
#include "archive/header_decryption.h"
#include "platform/disk_file.h"
#include "unpack/unpack_io.h"

class ArchiveReader : public DiskFile {
public:
    // options: where the password is taken from and kept; null uses the reader's own.
    explicit ArchiveReader(ExtractOptions* options = nullptr);
    ~ArchiveReader() override;
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the file and checks it strictly; reports kMsgUnknownFormat and closes
    // the file when it holds no usable archive.
    bool OpenArchive(const char* name, const WideChar* wideName);
    // Finds the signature, reads and tests the main header, notes the archive
    // flags; leaves the position after the main header.
    bool CheckArchive(bool tolerateBadMainHeader);
    // CheckArchive, and a run-ending fatal error (code 2) when it fails.
    void CheckVolume(bool tolerateBadMainHeader);
    void SkipToNextBlock();
    // Reads headers until one of the type; its header size, or 0 (the end block
    // ends the search for any other type).
    int FindBlock(uint32_t type);
    // Reads headers until a sub-block with exactly this name; header size or 0.
    int FindSubBlock(const char* name);

    HeaderCipher headerCipher;      // decrypts headers when the archive encrypts them
    uint8_t headerSalt[kSaltSize];  // salt in front of the encrypted header last read
    UnpackIo subBlockStream;        // unpacks sub-block data (comment, streams)
    ExtractOptions* options;
    ExtractOptions ownOptions;
    uint8_t mark[kSignatureSize];
    uint32_t currentType;
    BlockHead block;
    ArchiveHead mainHead;
    EntryHead entry;
    EndHead endHead;
    EntryHead subBlock;
    int64_t blockStart;
    int64_t nextBlock;
    bool solid;
    bool hasComment;
    bool headersEncrypted;
    uint32_t sfxOffset;
    bool brokenHeader;
    uint16_t headerChecksum;
};

// Position of the first block after the main header.
inline int64_t FirstBlockPosition(const ArchiveReader& reader) {
    return (int64_t)reader.sfxOffset + kSignatureSize + reader.mainHead.headSize;
}
