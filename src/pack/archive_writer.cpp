/*
 * Writes archive blocks to a disk file or a growing memory buffer. Each header is assembled with a
 * 7-byte start, sealed with its size and checksum, and, once header encryption is on,
 * AES-encrypted under a salt of its own. Entries take two passes. BeginEntry emits a header from
 * the spec as known so far and records where it went, and WriteData appends the packed bytes.
 * FinishEntry rebuilds the header from the final spec and overwrites the first copy, which needs
 * both builds to have the same length. Headers encoded before WriteMainHeader use the older key
 * scheme, because that call selects the scheme.
 */
#include "pack/archive_writer.h"

#include <stdio.h>
#include <string.h>

#include "crypt/crc32.h"
#include "pack/aes_encryptor.h"
#include "pack/encryption_setup.h"
#include "platform/disk_file.h"

// Zeroes every field, then sets a file block with method '0', version 29, a Win32 host and a
// narrow name.
void InitEntrySpec(EntrySpec& spec) {
    memset(&spec, 0, sizeof(spec));
    spec.type = kBlockFile;
    spec.method = '0';
    spec.unpackVersion = 29;
    spec.hostSystem = kHostWin32;
    spec.nameForm = kNameNarrow;
}

namespace {

void Put8(ByteBuffer& b, uint8_t v) { b.Append(&v, 1); }
void Put16(ByteBuffer& b, uint16_t v) {
    uint8_t x[2];
    PutLe16(x, v);
    b.Append(x, 2);
}
void Put32(ByteBuffer& b, uint32_t v) {
    uint8_t x[4];
    PutLe32(x, v);
    b.Append(x, 4);
}

// Fills in the header size and the checksum over the first `covered` bytes.
bool SealHeader(ByteBuffer& header, size_t covered) {
    // The size field is 16 bits, so headers over 65,535 bytes are refused; the size goes in first
    // so that a checksum range covering offset 5 includes it.
    if (header.Length() > 0xFFFF) return false;
    PutLe16(header.Data() + 5, (uint16_t)header.Length());
    PutLe16(header.Data(), HeaderChecksum(header.Data(), covered));
    return true;
}

// Layout: checksum at 0, type at 2, flags at 3, size at 5; the zero fields are placeholders that
// SealHeader fills.
void StartHeader(ByteBuffer& header, uint8_t type, uint16_t flags) {
    header.SetLength(0);
    Put16(header, 0);
    Put8(header, type);
    Put16(header, flags);
    Put16(header, 0);
}

}  // namespace

bool BuildEntryHeader(const EntrySpec& spec, ByteBuffer& out) {
    // An explicit nameLength wins; otherwise the name runs to its terminator, and a null name
    // gives an empty one.
    size_t nameLength = spec.name == nullptr ? 0 : (spec.nameLength != 0 ? spec.nameLength : strlen(spec.name));
    ByteBuffer name;
    name.Append(spec.name, nameLength);
    if (spec.nameForm == kNameUtf8 && memchr(spec.name, 0, nameLength) != nullptr) return false;
    // Name field: the narrow bytes, a zero separator, then the encoded wide form.
    if (spec.nameForm == kNameNarrowWithUnicode) {
        Put8(name, 0);
        // The encoder reads narrow bytes by position: hand it a terminated copy.
        ByteBuffer narrow;
        narrow.Append(spec.name, nameLength);
        Put8(narrow, 0);
        EncodeUnicodeName((const char*)narrow.Data(), spec.wideName, name);
    }
    if (name.Length() > 0xFFFF) return false;

    bool anyTime = false;
    for (const EntryTime& t : spec.times) anyTime = anyTime || t.present;
    // Sizes widen to 64 bits when asked or when either exceeds 32 bits. An unknown size is written
    // as 0xFFFFFFFF in the 32-bit field, so it is refused together with 64-bit sizes.
    bool large = spec.largeSizes || spec.packedSize > 0xFFFFFFFFu || (!spec.unknownSize && spec.unpackedSize > 0xFFFFFFFFu);
    if (spec.unknownSize && (large || spec.packedSize > 0xFFFFFFFFu)) return false;

    uint16_t flags = spec.flags;
    if (spec.directory) flags |= kEntryDirectory;
    if (large) flags |= kEntryLargeSizes;
    if (spec.nameForm != kNameNarrow) flags |= kEntryUnicodeName;
    if (spec.salt != nullptr) flags |= kEntrySalt;
    if (anyTime) flags |= kEntryExtTime;

    StartHeader(out, spec.type, flags);
    Put32(out, (uint32_t)spec.packedSize);
    Put32(out, spec.unknownSize ? 0xFFFFFFFFu : (uint32_t)spec.unpackedSize);
    Put8(out, spec.hostSystem);
    Put32(out, spec.crc);
    Put32(out, spec.dosTime);
    Put8(out, spec.unpackVersion);
    Put8(out, spec.method);
    Put16(out, (uint16_t)name.Length());
    Put32(out, spec.attributes);
    // The high halves follow the fixed fields only when the large-sizes flag is set.
    if (large) {
        Put32(out, (uint32_t)(spec.packedSize >> 32));
        Put32(out, (uint32_t)(spec.unpackedSize >> 32));
    }
    out.Append(name.Data(), name.Length());
    if (spec.type == kBlockSub && spec.subDataSize != 0) out.Append(spec.subData, spec.subDataSize);
    if (spec.salt != nullptr) out.Append(spec.salt, kSaltSize);
    if (anyTime) {
        uint16_t mask = 0;
        ByteBuffer fields;
        for (int i = 0; i < 4; i++) {
            const EntryTime& t = spec.times[i];
            if (!t.present) continue;
            uint32_t sub = t.subsecond & 0xFFFFFF;
            // Trailing zero low bytes of the 24-bit fraction are dropped: for 0x123400 count is 2,
            // and the bytes written are 0x34 and 0x12, from sub >> 8 and sub >> 16.
            uint32_t count = (sub & 0xFF) ? 3 : (sub & 0xFF00) ? 2 : (sub & 0xFF0000) ? 1 : 0;
            // Four bits per time: 8 for present, 4 for an odd second, and the low two bits for the
            // byte count; time 0 takes bits 12 to 15, so the example gives 0xA000.
            uint32_t r = 8 | (t.oddSecond ? 4 : 0) | count;
            mask |= (uint16_t)(r << (12 - 4 * i));
            // Time 0 uses the dosTime of the fixed fields; the other times carry their own.
            if (i > 0) Put32(fields, t.dosTime);
            for (uint32_t j = 0; j < count; j++) Put8(fields, (uint8_t)(sub >> (8 * (j + 3 - count))));
        }
        Put16(out, mask);
        out.Append(fields.Data(), fields.Length());
    }
    size_t fieldsEnd = out.Length();
    if (spec.trailingSize != 0) out.Append(spec.trailing, spec.trailingSize);
    // With the old-comment flag the checksum stops before the trailing bytes.
    return SealHeader(out, (flags & kEntryOldComment) ? fieldsEnd : out.Length());
}

// position_ counts from the file position at construction; every recorded offset is relative to
// it.
ArchiveWriter::ArchiveWriter(DiskFile* file)
    : file_(file),
      memory_(nullptr),
      start_((uint64_t)file->Tell()),
      position_(0),
      entryHeaderAt_(0),
      entryHeaderSize_(0),
      entryDataWritten_(0),
      entryOpen_(false),
      encryptHeaders_(false),
      newKeyScheme_(false),
      saltSource_(nullptr),
      saltContext_(nullptr) {
    memset(entrySalt_, 0, sizeof(entrySalt_));
    memset(password_, 0, sizeof(password_));
}

ArchiveWriter::ArchiveWriter(ByteBuffer* memory)
    : file_(nullptr),
      memory_(memory),
      start_(memory->Length()),
      position_(0),
      entryHeaderAt_(0),
      entryHeaderSize_(0),
      entryDataWritten_(0),
      entryOpen_(false),
      encryptHeaders_(false),
      newKeyScheme_(false),
      saltSource_(nullptr),
      saltContext_(nullptr) {
    memset(entrySalt_, 0, sizeof(entrySalt_));
    memset(password_, 0, sizeof(password_));
}

void ArchiveWriter::WriteRaw(const void* data, size_t size) {
    if (size == 0) return;
    if (file_ != nullptr) {
        // DiskFile writes take 32-bit counts.
        const uint8_t* p = (const uint8_t*)data;
        size_t left = size;
        while (left > 0) {
            // Writes go out in pieces of at most 2^30 bytes, so 3 GiB takes three pieces.
            uint32_t n = left > 0x40000000u ? 0x40000000u : (uint32_t)left;
            file_->Write(p, n);
            p += n;
            left -= n;
        }
    } else {
        memory_->Append(data, size);
    }
    position_ += size;
}

void ArchiveWriter::Overwrite(uint64_t at, const void* data, size_t size) {
    if (file_ != nullptr) {
        // The saved position is restored so later writes keep appending; position_ does not
        // change.
        int64_t back = file_->Tell();
        file_->SeekOrFail((int64_t)(start_ + at), kSeekBegin);
        file_->Write(data, (uint32_t)size);
        file_->SeekOrFail(back, kSeekBegin);
    } else {
        memcpy(memory_->Data() + start_ + at, data, size);
    }
}

void ArchiveWriter::WriteSignature() {
    uint8_t signature[kSignatureSize];
    CopySignature(signature);
    WriteRaw(signature, kSignatureSize);
}

ArchiveWriter::~ArchiveWriter() {
    // The volatile stores keep the clearing from being optimised away.
    volatile char* p = password_;
    for (size_t i = 0; i < sizeof(password_); i++) p[i] = 0;
}

void ArchiveWriter::EncryptHeaders(const char* password, SaltSource source, void* context) {
    // The password is copied, truncated if longer than the buffer; every header passed to
    // EncodeHeader from now on is encrypted.
    snprintf(password_, sizeof(password_), "%s", password);
    saltSource_ = source;
    saltContext_ = context;
    encryptHeaders_ = true;
}

void ArchiveWriter::EncodeHeader(const ByteBuffer& header, const uint8_t* salt, ByteBuffer& out) {
    out.SetLength(0);
    if (!encryptHeaders_) {
        out.Append(header.Data(), header.Length());
        return;
    }
    // Encrypted form: the salt, then the header zero-padded to a multiple of 16 and encrypted in
    // place, so a 45-byte header becomes 8 + 48 = 56 bytes. A fresh encryptor per header starts
    // each CBC chain from that salt's IV.
    out.Append(salt, kSaltSize);
    size_t padded = (header.Length() + 15) & ~(size_t)15;
    out.SetLength(kSaltSize + padded);
    uint8_t* body = out.Data() + kSaltSize;
    memset(body, 0, padded);
    memcpy(body, header.Data(), header.Length());
    AesEncryptor encryptor;
    PrepareEncryptor(&encryptor, password_, salt, newKeyScheme_);
    encryptor.EncryptCbc(body, (int)padded, body);
}

bool ArchiveWriter::EmitHeader(const ByteBuffer& header, uint8_t* salt, const uint8_t* reuseSalt) {
    uint8_t fresh[kSaltSize] = {0};
    if (encryptHeaders_) {
        // The salt comes from reuseSalt, else the installed source, else MakeSalt; on failure
        // nothing is written. Without encryption the salt stays all zeros.
        if (reuseSalt != nullptr)
            memcpy(fresh, reuseSalt, kSaltSize);
        else if (!(saltSource_ != nullptr ? saltSource_(fresh, saltContext_) : MakeSalt(fresh)))
            return false;
    }
    // The salt is handed back so that FinishEntry can re-encrypt with the same key and IV.
    if (salt != nullptr) memcpy(salt, fresh, kSaltSize);
    ByteBuffer bytes;
    EncodeHeader(header, fresh, bytes);
    WriteRaw(bytes.Data(), bytes.Length());
    return true;
}

bool ArchiveWriter::WriteHeaderAsIs(const void* header, size_t size) {
    ByteBuffer bytes;
    bytes.Append(header, size);
    // The bytes are emitted without sealing.
    return EmitHeader(bytes, nullptr, nullptr);
}

bool ArchiveWriter::WriteMainHeader(const MainSpec& spec) {
    ByteBuffer header;
    StartHeader(header, kBlockMain, spec.flags);
    Put16(header, spec.reserved1);
    Put32(header, spec.reserved2);
    if (spec.flags & kMainEncryptVersion) Put8(header, spec.encryptVersion);
    if (spec.trailingSize != 0) header.Append(spec.trailing, spec.trailingSize);
    // With an older comment inside, the reader takes only the first 13 bytes.
    size_t covered = (spec.flags & kMainOldComment) ? kMainHeaderSize : header.Length();
    if (!SealHeader(header, covered)) return false;
    // The main header is written directly and never encrypted.
    WriteRaw(header.Data(), header.Length());
    newKeyScheme_ = (spec.flags & kMainEncryptVersion) != 0 && spec.encryptVersion >= 36;
    return true;
}

bool ArchiveWriter::BeginEntry(const EntrySpec& spec) {
    ByteBuffer header;
    if (!BuildEntryHeader(spec, header)) return false;
    // Taken before the header is emitted, the offset points at the header's first byte, which is
    // the salt when the header is encrypted.
    entryHeaderAt_ = position_;
    entryHeaderSize_ = header.Length();
    entryDataWritten_ = 0;
    entryOpen_ = true;
    return EmitHeader(header, entrySalt_, nullptr);
}

void ArchiveWriter::WriteData(const void* data, size_t size) {
    WriteRaw(data, size);
    entryDataWritten_ += size;
}

bool ArchiveWriter::FinishEntry(const EntrySpec& spec) {
    if (!entryOpen_) return false;
    // The entry is closed before any check, so a failed finish cannot be retried.
    entryOpen_ = false;
    ByteBuffer header;
    // The rebuilt header must have the same length to overwrite the first exactly. A packed size
    // growing past 32 bits adds 8 bytes and fails, unless largeSizes was set at the start.
    if (!BuildEntryHeader(spec, header) || header.Length() != entryHeaderSize_) return false;
    // The bytes written since BeginEntry must equal the final packed size.
    if (entryDataWritten_ != spec.packedSize) return false;
    ByteBuffer bytes;
    EncodeHeader(header, entrySalt_, bytes);
    Overwrite(entryHeaderAt_, bytes.Data(), bytes.Length());
    return true;
}

bool ArchiveWriter::AddEntry(const EntrySpec& spec, const void* data) {
    if (!BeginEntry(spec)) return false;
    WriteData(data, (size_t)spec.packedSize);
    return FinishEntry(spec);
}

bool ArchiveWriter::WriteComment(const void* text, size_t size, bool utf16) {
    EntrySpec spec;
    InitEntrySpec(spec);
    spec.type = kBlockSub;
    spec.name = "CMT";
    spec.packedSize = size;
    spec.unpackedSize = size;
    spec.crc = Crc32Of(text, size);
    // A sub block named CMT with equal packed and unpacked sizes; the attributes mark UTF-16 text.
    spec.attributes = utf16 ? kCommentUtf16 : 0;
    return AddEntry(spec, text);
}

void InitSecuritySpec(EntrySpec& spec, const void* descriptor, size_t size) {
    InitEntrySpec(spec);
    spec.type = kBlockSub;
    spec.name = "ACL";
    spec.packedSize = spec.unpackedSize = size;
    spec.crc = Crc32Of(descriptor, size);
}

void InitStreamSpec(EntrySpec& spec, ByteBuffer& nameBytes, const WideChar* streamName, size_t count,
                    const void* data, size_t size) {
    // Each UTF-16 unit is stored low byte first; nameBytes must outlive spec, because subData
    // points into it.
    nameBytes.SetLength(2 * count);
    for (size_t i = 0; i < count; i++) PutLe16(nameBytes.Data() + 2 * i, streamName[i]);
    InitEntrySpec(spec);
    spec.type = kBlockSub;
    spec.name = "STM";
    spec.subData = nameBytes.Data();
    spec.subDataSize = nameBytes.Length();
    spec.packedSize = spec.unpackedSize = size;
    spec.crc = Crc32Of(data, size);
}

bool ArchiveWriter::WriteSecurityBlock(const void* descriptor, size_t size) {
    // Sizes beyond 32 bits are refused.
    if (size > 0xFFFFFFFFu) return false;
    EntrySpec spec;
    InitSecuritySpec(spec, descriptor, size);
    return AddEntry(spec, descriptor);
}

bool ArchiveWriter::WriteStreamBlock(const WideChar* streamName, size_t count, const void* data, size_t size) {
    if (size > 0xFFFFFFFFu) return false;
    ByteBuffer nameBytes;
    EntrySpec spec;
    InitStreamSpec(spec, nameBytes, streamName, count, data, size);
    return AddEntry(spec, data);
}

bool ArchiveWriter::WriteRawBlock(uint8_t type, uint16_t flags, const void* body, size_t bodySize,
                                  const void* data, size_t dataSize) {
    ByteBuffer header;
    StartHeader(header, type, flags);
    // The 32-bit data size field, and its limit, apply only with kBlockHasDataSize.
    if (flags & kBlockHasDataSize) {
        if (dataSize > 0xFFFFFFFFu) return false;
        Put32(header, (uint32_t)dataSize);
    }
    if (bodySize != 0) header.Append(body, bodySize);
    if (!SealHeader(header, header.Length())) return false;
    if (!EmitHeader(header, nullptr, nullptr)) return false;
    // The data follows the header and is not encrypted here.
    WriteRaw(data, dataSize);
    return true;
}

bool ArchiveWriter::WriteEndBlock(uint16_t flags, uint32_t dataCrc, uint16_t volumeNumber) {
    ByteBuffer header;
    StartHeader(header, kBlockEnd, flags);
    if (flags & kEndDataCrc) Put32(header, dataCrc);
    if (flags & kEndVolumeNumber) Put16(header, volumeNumber);
    // The reserved tail is seven zero bytes.
    if (flags & kEndReservedTail) {
        static const uint8_t kZeros[7] = {0};
        header.Append(kZeros, sizeof(kZeros));
    }
    if (!SealHeader(header, header.Length())) return false;
    return EmitHeader(header, nullptr, nullptr);
}
