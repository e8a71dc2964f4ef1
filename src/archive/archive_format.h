// The Kez archive layout: block types, flags and the decoded header records. All
// integers in the archive are little-endian.
#pragma once
#include <stdint.h>

#include "archive/byte_buffer.h"
#include "base/archive_signature.h"
#include "platform/text_encoding.h"
#include "platform/file_system.h"
#include "platform/time_fields.h"

// The signature is searched for in this many bytes after the first seven.
const int kSignatureSearchWindow = 0x80000 - 16;

enum BlockType : uint8_t {
    kBlockMain = 0x73,
    kBlockFile = 0x74,
    kBlockOldComment = 0x75,  // older comment kept inside the main header
    kBlockStop76 = 0x76,      // no fields; extraction stops at the next file entry
    kBlockStop79 = 0x79,      // the same
    kBlockSub = 0x7A,         // new-style sub-block, laid out like a file entry
    kBlockEnd = 0x7B,
};

// Any block type other than the ones above: a 32-bit data size follows the prefix.
const uint16_t kBlockHasDataSize = 0x8000;

enum MainHeaderFlag : uint16_t {
    kMainOldComment = 0x0002,
    kMainSolid = 0x0008,
    kMainNumberedVolumes = 0x0010,
    kMainEncryptedHeaders = 0x0080,
    kMainEncryptVersion = 0x0200,
};

enum EntryFlag : uint16_t {
    kEntryFromPrevious = 0x0001,
    kEntryToNext = 0x0002,
    kEntryEncrypted = 0x0004,
    kEntryOldComment = 0x0008,
    kEntrySolid = 0x0010,
    kEntryDirectory = 0x00E0,  // all three bits
    kEntryLargeSizes = 0x0100,
    kEntryUnicodeName = 0x0200,
    kEntrySalt = 0x0400,
    kEntryOldVersion = 0x0800,
    kEntryExtTime = 0x1000,
};

enum EndFlag : uint16_t {
    kEndNextVolume = 0x0001,
    kEndDataCrc = 0x0002,
    kEndReservedTail = 0x0004,
    kEndVolumeNumber = 0x0008,
};

// Fixed part sizes: prefix, main header fields, entry fields without the high sizes.
const int kBlockPrefixSize = 7;
const int kMainHeaderSize = 13;
const int kEntryFixedSize = 32;
const int kSaltSize = 8;
// Name bytes taken from a header; the narrow name keeps 1023 of them.
const int kMaxNameBytesRead = 4095;
const int kNameCapacity = 1024;

// The attribute of a DOS volume label (the others are in platform/file_system.h).
const uint32_t kAttrVolumeLabelBit = 0x08;

// Host systems as stored; 0 to 2 keep the attributes, 3 and above get plain ones.
enum HostSystem : uint8_t {
    kHostMsDos = 0,
    kHostOs2 = 1,
    kHostWin32 = 2,
    kHostUnix = 3,
    kHostMacOs = 4,
    kHostBeOs = 5,
};

// Comment sub-block attribute: the text is UTF-16 little-endian.
const uint32_t kCommentUtf16 = 0x01;

struct BlockHead {
    uint16_t headCrc;
    uint32_t type;
    uint16_t flags;
    uint16_t headSize;
};

struct ArchiveHead {
    uint16_t headCrc;
    uint32_t type;
    uint16_t flags;
    uint16_t headSize;
    uint16_t reserved1;
    uint32_t reserved2;
    uint8_t encryptVersion;
};

// A file entry or a new-style sub-block, decoded.
struct EntryHead {
    uint16_t headCrc;
    uint32_t type;
    uint16_t flags;
    uint16_t headSize;
    uint32_t packSizeLow;
    uint32_t unpSizeLow;
    uint8_t hostSystem;
    uint32_t fileCrc;
    uint32_t dosTime;
    uint8_t unpackVersion;
    uint8_t method;
    uint16_t nameSize;
    uint32_t attributes;
    uint32_t packSizeHigh;
    uint32_t unpSizeHigh;
    char name[kNameCapacity];          // OEM code page, zero-terminated
    WideChar wideName[kNameCapacity];  // empty unless flag 0x0200 brought one
    ByteBuffer subData;                // sub-blocks: the data inside the header
    uint8_t salt[kSaltSize];
    TimeFields modified;
    TimeFields created;
    TimeFields accessed;
    TimeFields archived;
    uint64_t fullPackSize;
    uint64_t fullUnpSize;
};

struct EndHead {
    uint16_t headCrc;
    uint32_t type;
    uint16_t flags;
    uint16_t headSize;
    uint32_t dataCrc;
    uint16_t volumeNumber;
};

inline bool IsDirectory(const EntryHead& entry) {
    return (entry.flags & kEntryDirectory) == kEntryDirectory;
}
inline bool IsVolumeLabel(const EntryHead& entry) {
    return entry.hostSystem <= kHostWin32 && (entry.attributes & kAttrVolumeLabelBit) != 0;
}

// Clears the numeric fields, names, salt and times; keeps the data buffer's memory.
void ClearEntryHead(EntryHead& entry);

// Little-endian access to header bytes.
inline uint16_t GetLe16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// The 16-bit header check: low half of the CRC-32 of bytes 2 .. size-1.
uint16_t HeaderChecksum(const uint8_t* header, size_t size);
