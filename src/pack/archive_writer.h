// Writes Kez archives: signature, main header, file entries, sub-blocks, raw blocks
// and the end block, with every flag and field the reader acts on.
//
// The writer never packs or encrypts: it takes the data as it is to be stored
// (packed by an encoder, or the file bytes for method '0'), together with the method,
// unpack version, CRC-32, sizes and salt. When the packed size is known only after
// the data (an encoder streaming its output), write the header with BeginEntry,
// stream the data with WriteData, and FinishEntry rewrites the header with the
// final values.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "archive/archive_format.h"
#include "archive/byte_buffer.h"

class DiskFile;

// How the entry's name is stored.
enum NameForm {
    kNameNarrow,             // the bytes as given, no flag 0x0200
    kNameUtf8,               // flag 0x0200, UTF-8 bytes without a zero
    kNameNarrowWithUnicode,  // flag 0x0200, narrow bytes, zero, compact Unicode form
};

// One of the four entry times beyond the DOS time. For the modification time only
// oddSecond and subsecond are used (its DOS time is the entry's dosTime).
struct EntryTime {
    bool present;
    uint32_t dosTime;    // creation, access, archiving
    bool oddSecond;      // the DOS time lost one second
    uint32_t subsecond;  // 100 ns units below the second, 0 to 9,999,999
};

enum EntryTimeIndex { kTimeModified = 0, kTimeCreated = 1, kTimeAccessed = 2, kTimeArchived = 3 };

struct EntrySpec {
    uint8_t type;           // kBlockFile or kBlockSub
    uint16_t flags;         // written as given: 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0800...
    bool directory;         // adds 0x00E0
    uint64_t packedSize;
    uint64_t unpackedSize;
    bool unknownSize;       // unpacked size stored as "not known" (0xFFFFFFFF, no 0x0100)
    bool largeSizes;        // 0x0100 even when both sizes fit in 32 bits
    uint8_t hostSystem;
    uint32_t crc;
    uint32_t dosTime;
    uint8_t unpackVersion;
    uint8_t method;         // '0' stored to '5'
    uint32_t attributes;
    NameForm nameForm;
    const char* name;       // narrow bytes, or UTF-8 for kNameUtf8
    size_t nameLength;      // 0: up to the terminator
    const WideChar* wideName;  // kNameNarrowWithUnicode: the Unicode name
    const uint8_t* salt;    // 8 bytes, adds 0x0400; null: none
    const uint8_t* subData; // sub-blocks: data inside the header
    size_t subDataSize;
    EntryTime times[4];     // any present adds 0x1000
    const uint8_t* trailing;  // header bytes after the fields (the older entry comment)
    size_t trailingSize;
};

// A spec with every field zero, type 0x74, method '0', unpack version 29, host 2.
void InitEntrySpec(EntrySpec& spec);

struct MainSpec {
    uint16_t flags;
    uint16_t reserved1;
    uint32_t reserved2;
    uint8_t encryptVersion;   // written with flag 0x0200
    const uint8_t* trailing;  // header bytes after the fields (an older comment block)
    size_t trailingSize;
};

// Builds the header bytes of an entry or sub-block; false when they do not fit a
// header (more than 65535 bytes, or a UTF-8 name with a zero byte).
bool BuildEntryHeader(const EntrySpec& spec, ByteBuffer& out);
// Appends the compact Unicode form of wide (as read back against narrow).
void EncodeUnicodeName(const char* narrow, const WideChar* wide, ByteBuffer& out);

// Specs of the sub-blocks "ACL" (a self-relative security descriptor) and "STM"
// (one alternate stream: its name, ":NAME" or ":NAME:$DATA", goes into the header as
// UTF-16 little-endian units kept in nameBytes). Stored data with its CRC-32.
void InitSecuritySpec(EntrySpec& spec, const void* descriptor, size_t size);
void InitStreamSpec(EntrySpec& spec, ByteBuffer& nameBytes, const WideChar* streamName, size_t count,
                    const void* data, size_t size);

// Fills 8 bytes of salt for one encrypted header; false when none can be made.
typedef bool (*SaltSource)(uint8_t* salt, void* context);

class ArchiveWriter {
public:
    // Output to a file at its current position (its own error handling applies), or
    // appended to a memory buffer.
    explicit ArchiveWriter(DiskFile* file);
    explicit ArchiveWriter(ByteBuffer* memory);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void WriteRaw(const void* data, size_t size);  // e.g. the stub in front
    void WriteSignature();
    // Encrypts every header written after the main header (whose flags must then
    // include 0x0080): each becomes a fresh salt and the header padded to 16 bytes,
    // encrypted with the key from password and salt. The key scheme follows the
    // main header's encryption version (36 and above: the newer one). Salts come
    // from source, or from the system's random source when it is null. Entry data is
    // not touched: encrypted data comes encrypted, with flag 0x0004 and its salt.
    void EncryptHeaders(const char* password, SaltSource source = nullptr, void* context = nullptr);
    bool WriteMainHeader(const MainSpec& spec);
    // Header and data in one go; data holds spec.packedSize bytes.
    bool AddEntry(const EntrySpec& spec, const void* data);
    bool BeginEntry(const EntrySpec& spec);
    void WriteData(const void* data, size_t size);
    // Rewrites the header begun last with the final fields; the header must keep its
    // length and the data written must match spec.packedSize.
    bool FinishEntry(const EntrySpec& spec);
    // A stored comment sub-block "CMT": 8-bit text, or UTF-16 little-endian bytes.
    bool WriteComment(const void* text, size_t size, bool utf16);
    // The sub-blocks above, stored, after the entry they belong to. False for
    // data beyond 32-bit sizes (the reader takes only those).
    bool WriteSecurityBlock(const void* descriptor, size_t size);
    bool WriteStreamBlock(const WideChar* streamName, size_t count, const void* data, size_t size);
    // Any block: with flag 0x8000 a 32-bit data size follows the prefix and data
    // follows the header.
    bool WriteRawBlock(uint8_t type, uint16_t flags, const void* body, size_t bodySize,
                       const void* data, size_t dataSize);
    // End of archive; with 0x0002 the data checksum, with 0x0008 the volume number,
    // with 0x0004 seven zero bytes.
    bool WriteEndBlock(uint16_t flags, uint32_t dataCrc, uint16_t volumeNumber);
    // Header bytes exactly as given (size and checksum included), encrypted like
    // any header when that is on; for archives with deliberate faults.
    bool WriteHeaderAsIs(const void* header, size_t size);

    // Bytes written so far by this writer.
    uint64_t Position() const { return position_; }

private:
    void Overwrite(uint64_t at, const void* data, size_t size);
    // Writes a finished header; with encryption, salt and padded ciphertext. The
    // salt used goes to salt (8 bytes) unless given in reuseSalt.
    bool EmitHeader(const ByteBuffer& header, uint8_t* salt, const uint8_t* reuseSalt);
    // The bytes a header takes in the file.
    void EncodeHeader(const ByteBuffer& header, const uint8_t* salt, ByteBuffer& out);

    DiskFile* file_;
    ByteBuffer* memory_;
    uint64_t start_;       // file position where this writer began
    uint64_t position_;
    uint64_t entryHeaderAt_;
    size_t entryHeaderSize_;
    uint64_t entryDataWritten_;
    bool entryOpen_;
    uint8_t entrySalt_[kSaltSize];
    bool encryptHeaders_;
    bool newKeyScheme_;
    char password_[128];
    SaltSource saltSource_;
    void* saltContext_;
};
