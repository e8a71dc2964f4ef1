/*
 * Decodes the block header at the reader's position into the reader's records and computes where
 * the next block starts. ReadNextHeader reads the 7-byte prefix and then the rest of the header
 * through HeaderInput. With encrypted headers, HeaderInput reads a salt first and decrypts whole
 * 16-byte blocks. FieldCursor parses the fields and reads zeros past the end. File entries and
 * sub-blocks go through ParseEntry, which also decodes names and extended times. Checksum failures
 * set brokenHeader and record an exit code; an encrypted header that fails is reported once and
 * the archive is closed.
 */
#include "archive/block_header.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/ui_seam.h"
#include "crypt/crc32.h"
#include "platform/code_page_text.h"
#include "platform/text_encoding.h"

// The stored check skips its own two CRC bytes; a size of 2 or less takes the checksum of no
// bytes, so every size gives a defined value.
uint16_t HeaderChecksum(const uint8_t* header, size_t size) {
    if (size <= 2) return (uint16_t)(Crc32Update(0xFFFFFFFFu, header, 0) ^ 0xFFFFFFFFu);
    return (uint16_t)(Crc32Update(0xFFFFFFFFu, header + 2, size - 2) ^ 0xFFFFFFFFu);
}

void ClearEntryHead(EntryHead& entry) {
    entry.headCrc = 0;
    entry.type = 0;
    entry.flags = 0;
    entry.headSize = 0;
    entry.packSizeLow = entry.unpSizeLow = 0;
    entry.hostSystem = 0;
    entry.fileCrc = 0;
    entry.dosTime = 0;
    entry.unpackVersion = 0;
    entry.method = 0;
    entry.nameSize = 0;
    entry.attributes = 0;
    entry.packSizeHigh = entry.unpSizeHigh = 0;
    entry.name[0] = 0;
    entry.wideName[0] = 0;
    entry.subData.SetLength(0);
    memset(entry.salt, 0, sizeof(entry.salt));
    ClearTime(&entry.modified);
    ClearTime(&entry.created);
    ClearTime(&entry.accessed);
    ClearTime(&entry.archived);
    entry.fullPackSize = entry.fullUnpSize = 0;
}

namespace {

// Header bytes as they come from the file; with encrypted headers every request
// is served from whole decrypted 16-byte blocks.
class HeaderInput {
public:
    HeaderInput(ArchiveReader& reader, bool encrypted)
        : reader_(reader), encrypted_(encrypted), used_(0), decrypted_(0) {}

    // Appends up to count bytes to the header; the number appended.
    size_t Read(size_t count) {
        if (!encrypted_) {
            bytes_.SetLength(used_ + count);
            int got = reader_.Read(bytes_.Data() + used_, (int)count);
            if (got <= 0) {
                bytes_.SetLength(used_);
                return 0;
            }
            used_ += (size_t)got;
            bytes_.SetLength(used_);
            return (size_t)got;
        }
        // Only the 16-byte blocks the request lacks are decrypted: with 16 decrypted and 7 used, a
        // request for 13 needs (7+13-16+15) & ~15 = 16 more bytes, 32 in all.
        if (used_ + count > decrypted_) {
            size_t missing = (used_ + count - decrypted_ + 15) & ~(size_t)15;
            bytes_.SetLength(decrypted_ + missing);
            uint8_t* at = bytes_.Data() + decrypted_;
            // The zero fill means a short read still leaves whole blocks of defined bytes for
            // decryption.
            memset(at, 0, missing);
            int got = reader_.Read(at, (int)missing);
            if (got <= 0) return 0;
            DecryptHeaderBytes(reader_.headerCipher, at, missing);
            decrypted_ += missing;
        }
        used_ += count;
        return count;
    }

    const uint8_t* Bytes() const { return bytes_.Data(); }
    size_t Used() const { return used_; }
    size_t Decrypted() const { return decrypted_; }

private:
    ArchiveReader& reader_;
    bool encrypted_;
    ByteBuffer bytes_;
    // Bytes handed out to the parser so far.
    size_t used_;
    // Bytes decrypted so far, always a whole number of 16-byte blocks.
    size_t decrypted_;
};

// Bounded little-endian reading of the fields; bytes past the end read as 0.
class FieldCursor {
public:
    FieldCursor(const uint8_t* data, size_t size, size_t position)
        : data_(data), size_(size), pos_(position) {}
    // Past the end, pos_ still advances and 0 is returned; Position and Remaining clamp to size_.
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : (pos_++, 0); }
    uint16_t U16() {
        uint16_t lo = U8();
        return (uint16_t)(lo | (U8() << 8));
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | ((uint32_t)U16() << 16);
    }
    // Copies count bytes (zeros past the end).
    void Bytes(void* out, size_t count) {
        uint8_t* o = (uint8_t*)out;
        for (size_t i = 0; i < count; i++) o[i] = U8();
    }
    size_t Position() const { return pos_ < size_ ? pos_ : size_; }
    size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
};

void ReportCorruptHeader(const char* name) {
    ReportErrorId(kMsgHeaderCorrupt, name);
}

// The mask holds one 4-bit field per time, with the modified time in the top nibble: bit 8 means
// present, bit 4 adds a second, and the low two bits count subsecond bytes. The modified time
// keeps the DOS time already in the entry; the other times read their own 32-bit DOS time first.
void ReadExtendedTimes(FieldCursor& cursor, EntryHead& entry) {
    uint16_t mask = cursor.U16();
    TimeFields* records[4] = {&entry.modified, &entry.created, &entry.accessed, &entry.archived};
    for (int i = 0; i < 4; i++) {
        uint32_t r = (mask >> (12 - 4 * i)) & 0x0F;
        if ((r & 8) == 0) continue;
        TimeFields* t = records[i];
        if (i > 0) TimeFromDos(t, cursor.U32());
        if (r & 4) t->second++;
        uint32_t count = r & 3;
        uint32_t subsecond = 0;
        // The bytes fill the high end of a 24-bit value: with count 2, the first byte shifts by 8
        // and the second by 16, leaving the low byte 0.
        for (uint32_t j = 0; j < count; j++)
            subsecond |= (uint32_t)cursor.U8() << (8 * (j + 3 - count));
        t->subsecond = (int32_t)subsecond;
    }
}

// Fields of a file entry or sub-block; the parse position at the end goes to *end.
void ParseEntry(EntryHead& e, const BlockHead& prefix, const uint8_t* header, size_t size,
                size_t* end) {
    e.headCrc = prefix.headCrc;
    e.type = prefix.type;
    e.flags = prefix.flags;
    e.headSize = prefix.headSize;
    // Fields start after the 7-byte prefix, and the cursor keeps a short header from reading
    // outside the buffer.
    FieldCursor c(header, size, kBlockPrefixSize);
    e.packSizeLow = c.U32();
    e.unpSizeLow = c.U32();
    e.hostSystem = c.U8();
    e.fileCrc = c.U32();
    e.dosTime = c.U32();
    e.unpackVersion = c.U8();
    e.method = c.U8();
    e.nameSize = c.U16();
    e.attributes = c.U32();
    if (e.flags & kEntryLargeSizes) {
        e.packSizeHigh = c.U32();
        e.unpSizeHigh = c.U32();
    } else {
        e.packSizeHigh = 0;
        e.unpSizeHigh = 0;
        // For example, fullUnpSize then becomes 0x7FFFFFFF00000000.
        if (e.unpSizeLow == 0xFFFFFFFFu) {  // size not stored
            e.unpSizeLow = 0;
            e.unpSizeHigh = 0x7FFFFFFF;
        }
    }
    e.fullPackSize = ((uint64_t)e.packSizeHigh << 32) | e.packSizeLow;
    e.fullUnpSize = ((uint64_t)e.unpSizeHigh << 32) | e.unpSizeLow;

    // At most 4095 name bytes are read, and the narrow name keeps 1023 plus a terminator: nameSize
    // 2000 reads 2000 bytes and keeps the first 1023.
    size_t nameCount = e.nameSize < kMaxNameBytesRead ? e.nameSize : kMaxNameBytesRead;
    uint8_t nameBytes[kMaxNameBytesRead + 1];
    c.Bytes(nameBytes, nameCount);
    nameBytes[nameCount] = 0;
    size_t narrowCount = nameCount < kNameCapacity - 1 ? nameCount : kNameCapacity - 1;
    memcpy(e.name, nameBytes, narrowCount);
    e.name[narrowCount] = 0;
    e.wideName[0] = 0;

    bool isFile = prefix.type == kBlockFile;
    if (!isFile) {
        // Sub-block data is what the header holds beyond the fixed part, the name and the salt:
        // headSize 60, nameSize 3 and a salt give 60-3-32-8 = 17 bytes; zero or less means none.
        long dataSize = (long)e.headSize - (long)e.nameSize - kEntryFixedSize;
        if (e.flags & kEntrySalt) dataSize -= kSaltSize;
        if (dataSize > 0) {
            e.subData.SetLength((size_t)dataSize);
            c.Bytes(e.subData.Data(), (size_t)dataSize);
        } else {
            e.subData.SetLength(0);
        }
    } else {
        ConvertEntryName(e, nameBytes, nameCount);
        ApplyEntryFixups(e);
    }
    // The salt is read after the name and any sub-block data, the order in which the header stores
    // them.
    if (e.flags & kEntrySalt)
        c.Bytes(e.salt, kSaltSize);
    else
        memset(e.salt, 0, kSaltSize);
    // Only ReadExtendedTimes fills the other three times; otherwise they stay cleared.
    TimeFromDos(&e.modified, e.dosTime);
    ClearTime(&e.created);
    ClearTime(&e.accessed);
    ClearTime(&e.archived);
    if (e.flags & kEntryExtTime) ReadExtendedTimes(c, e);
    *end = c.Position();
}

}  // namespace

void ConvertEntryName(EntryHead& entry, const uint8_t* bytes, size_t count) {
    // A Unicode name is stored in one of two ways. Without a zero byte, the bytes are UTF-8: they
    // are decoded to wideName and converted to ANSI and then OEM for name. With a zero byte, the
    // part before it is the narrow name and the part after it is an encoding that
    // DecodeUnicodeName expands against that narrow name.
    entry.wideName[0] = 0;
    if ((entry.flags & kEntryUnicodeName) == 0) return;
    size_t zero = 0;
    while (zero < count && bytes[zero] != 0) zero++;
    if (zero == count) {
        // No zero byte: the whole name is UTF-8.
        char source[kMaxNameBytesRead + 1];
        size_t n = count < kMaxNameBytesRead ? count : kMaxNameBytesRead;
        memcpy(source, bytes, n);
        source[n] = 0;
        DecodeUtf8(source, entry.wideName, kNameCapacity);
        // If the wide name has no ANSI form, the raw UTF-8 bytes, cut to 1023, stand as the narrow
        // name.
        if (!WideToAnsi(entry.wideName, entry.name, kNameCapacity)) {
            size_t keep = n < kNameCapacity - 1 ? n : kNameCapacity - 1;
            memcpy(entry.name, source, keep);
            entry.name[keep] = 0;
        }
        entry.name[kNameCapacity - 1] = 0;
        AnsiToOem(entry.name, entry.name);
    } else {
        size_t narrow = zero < kNameCapacity - 1 ? zero : kNameCapacity - 1;
        memcpy(entry.name, bytes, narrow);
        entry.name[narrow] = 0;
        // The decoder may look at narrow bytes up to its capacity: give it a full,
        // zero-padded buffer.
        char padded[kNameCapacity];
        memset(padded, 0, sizeof(padded));
        memcpy(padded, entry.name, narrow);
        DecodeUnicodeName(padded, bytes + zero + 1, count - zero - 1, entry.wideName, kNameCapacity);
    }
    // An empty decode clears the Unicode flag, so later code uses the narrow name alone.
    if (entry.wideName[0] == 0) entry.flags &= (uint16_t)~kEntryUnicodeName;
}

void ApplyEntryFixups(EntryHead& entry) {
    // Before version 20, directories were marked only by attribute, so the flag is set from it;
    // hosts 6 and above get plain attributes.
    if (entry.unpackVersion < 20 && (entry.attributes & kAttrDirectory)) entry.flags |= kEntryDirectory;
    if (entry.hostSystem >= 6) entry.attributes = IsDirectory(entry) ? kAttrDirectory : kAttrArchive;
    bool multiByte = IsMultiByteCodePage();
    // In a multibyte code page the walk steps by character, so a trail byte equal to a slash is
    // left unchanged.
    for (char* p = entry.name; *p != 0;) {
        if (*p == '/' || *p == '\\') *p = '\\';
        p = multiByte ? NextChar(p) : p + 1;
    }
    for (WideChar* w = entry.wideName; *w != 0; w++)
        if (*w == '/') *w = '\\';
}

void DecodeUnicodeName(const char* narrow, const uint8_t* encoded, size_t count, WideChar* out,
                       size_t capacity) {
    // The first encoded byte is a shared high byte. Each flag byte then gives four ops, read from
    // its top two bits: 0 is one byte as a character, 1 is one byte plus the high byte, 2 is a
    // full two-byte character, and 3 is a run taken from the narrow name at the same index.
    if (capacity == 0) return;
    const uint8_t* b = (const uint8_t*)narrow;
    size_t o = 0;
    if (count > 0) {
        uint32_t high = encoded[0];
        size_t p = 1;
        uint32_t flags = 0;
        int flagBits = 0;
        while (p < count && o < capacity) {
            if (flagBits == 0) {
                flags = encoded[p++];
                flagBits = 8;
                if (p >= count) break;
            }
            switch (flags >> 6) {
                case 0:
                    out[o++] = encoded[p++];
                    break;
                case 1:
                    out[o++] = (WideChar)(encoded[p++] + (high << 8));
                    break;
                case 2:
                    if (p + 1 >= count) {  // a unit cut off at the end of the bytes
                        p = count;
                        break;
                    }
                    out[o++] = (WideChar)(encoded[p] + (encoded[p + 1] << 8));
                    p += 2;
                    break;
                default: {
                    uint32_t length = encoded[p++];
                    if (length & 0x80) {
                        if (p >= count) break;
                        uint32_t correction = encoded[p++];
                        // For example, length byte 0x83 with correction 5 gives 5 characters, each
                        // (narrow byte + 5) & 0xFF with the high byte above it.
                        for (length = (length & 0x7F) + 2; length > 0 && o < capacity; length--, o++)
                            out[o] = (WideChar)(((b[o] + correction) & 0xFF) + (high << 8));
                    } else {
                        // A plain run copies length + 2 narrow bytes unchanged.
                        for (length += 2; length > 0 && o < capacity; length--, o++) out[o] = b[o];
                    }
                    break;
                }
            }
            flags = (flags << 2) & 0xFF;
            flagBits -= 2;
        }
    }
    // When the output fills, the terminator takes the last unit.
    if (o >= capacity) o = capacity - 1;
    out[o] = 0;
}

void ConvertHostAttributes(ArchiveReader& reader) {
    EntryHead& e = reader.entry;
    // Unix and later hosts carry no DOS attributes: directories get the directory attribute and
    // every other entry gets the archive attribute.
    if (e.hostSystem >= kHostUnix) e.attributes = IsDirectory(e) ? kAttrDirectory : kAttrArchive;
}

// An entry whose own checksum failed: reading goes on with the entry marked.
static void ReportBadEntryChecksum(ArchiveReader& reader, EntryHead& e, uint8_t type) {
    // Only sub-block names get the marker, cut so the name stays within 1023 bytes.
    if (type == kBlockSub) {
        size_t n = strlen(e.name);
        const char* mark = "- ???";
        size_t room = kNameCapacity - 1 - n;
        size_t add = strlen(mark) < room ? strlen(mark) : room;
        memcpy(e.name + n, mark, add);
        e.name[n + add] = 0;
    }
    reader.brokenHeader = true;
    RecordExitCode(kExitWarning);
    ReportCorruptHeader(OemToAnsiStatic(e.name));
}

// A failed encrypted header: the wrong password, or damage. The archive is closed.
static int EncryptedHeaderFailed(ArchiveReader& reader) {
    ReportErrorId(kMsgCrcFailedEncrypted, reader.Name());
    reader.Close();
    reader.brokenHeader = true;
    RecordExitCode(kExitDamaged);
    return 0;
}

// True when the 7 bytes stored just before the current position are all zero. The
// file's own bytes count, not decrypted ones: a tool may zero a volume's last 7
// bytes in place.
static bool StoredTailIsZero(ArchiveReader& reader) {
    // The file position is restored before the function returns.
    int64_t position = reader.Tell();
    if (position < 7 || !reader.Seek(position - 7, kSeekBegin)) return false;
    uint8_t tail[7];
    int got = reader.Read(tail, 7);
    reader.Seek(position, kSeekBegin);
    if (got != 7) return false;
    for (int i = 0; i < 7; i++)
        if (tail[i] != 0) return false;
    return true;
}

int ReadNextHeader(ArchiveReader& reader) {
    // The previous nextBlock is kept so a clean end of file can be told from a truncated one
    // below.
    int64_t previousNext = reader.nextBlock;
    reader.blockStart = reader.Tell();
    // Only blocks starting at or beyond sfxOffset + 20 are read encrypted, so the signature and
    // the main header are always read plain.
    bool encrypted = reader.headersEncrypted && reader.blockStart >= (int64_t)reader.sfxOffset + 20;
    if (encrypted) {
        if (reader.Read(reader.headerSalt, kSaltSize) < kSaltSize) return 0;
        char* password = reader.options->password;
        // An empty password is asked for; refusing ends the run with the user-break code.
        if (password[0] == 0 && !AskPassword(password, reader.Name())) {
            reader.Close();
            AbortRun(kExitUserBreak);
        }
        if (!StartHeaderDecryption(reader.headerCipher, password, reader.headerSalt,
                                   reader.mainHead.encryptVersion)) {
            reader.Close();
            reader.brokenHeader = true;
            RecordExitCode(kExitDamaged);
            return 0;
        }
    }

    HeaderInput input(reader, encrypted);
    if (input.Read(kBlockPrefixSize) < (size_t)kBlockPrefixSize) {
        // Past the salt an encrypted header cannot end cleanly.
        if (encrypted) return EncryptedHeaderFailed(reader);
        // Reading nothing at all is a normal end when this block and the one the last header
        // pointed to both lie within the file; otherwise the file was cut short.
        if (input.Used() == 0) {
            int64_t size = reader.FileSize();
            if (reader.blockStart <= size && previousNext <= size) return 0;
        }
        ReportErrorId(kMsgUnexpectedEnd);
        RecordExitCode(kExitWarning);
        return 0;
    }
    BlockHead prefix;
    {
        const uint8_t* h = input.Bytes();
        prefix.headCrc = GetLe16(h);
        prefix.type = h[2];
        prefix.flags = GetLe16(h + 3);
        prefix.headSize = GetLe16(h + 5);
    }
    if (prefix.headSize < kBlockPrefixSize) {
        // Encrypted, a size this small is what a wrong password gives.
        if (encrypted) return EncryptedHeaderFailed(reader);
        ReportCorruptHeader("???");
        reader.brokenHeader = true;
        RecordExitCode(kExitDamaged);
        return 0;
    }
    size_t rest = prefix.headSize - kBlockPrefixSize;
    // An old-comment block, or a main header that carries an old comment, is read only up to its
    // 13-byte main part, so the comment text after it is not taken in.
    bool limited = prefix.type == kBlockOldComment ||
                   (prefix.type == kBlockMain && (prefix.flags & kMainOldComment));
    if (limited) rest = kMainHeaderSize - kBlockPrefixSize;
    if (rest > 0 && input.Read(rest) < rest) {
        // The file ends inside the header. Encrypted, that is what a wrong
        // password gives: a random header size.
        if (encrypted) return EncryptedHeaderFailed(reader);
        ReportErrorId(kMsgUnexpectedEnd);
        RecordExitCode(kExitWarning);
        return 0;
    }
    reader.block = prefix;
    // Unsigned arithmetic: sizes from a damaged header must not overflow.
    uint64_t next = (uint64_t)reader.blockStart + prefix.headSize;

    const uint8_t* h = input.Bytes();
    size_t size = input.Used();
    bool entryChecksumFailed = false;
    switch (prefix.type) {
        case kBlockMain: {
            ArchiveHead& m = reader.mainHead;
            m.headCrc = prefix.headCrc;
            m.type = prefix.type;
            m.flags = prefix.flags;
            m.headSize = prefix.headSize;
            FieldCursor c(h, size, kBlockPrefixSize);
            m.reserved1 = c.U16();
            m.reserved2 = c.U32();
            // The encryption version byte is read only when its flag is set and the header was
            // read in full.
            m.encryptVersion = (!limited && (m.flags & kMainEncryptVersion)) ? c.U8() : 0;
            break;
        }
        case kBlockFile:
        case kBlockSub: {
            EntryHead& e = prefix.type == kBlockFile ? reader.entry : reader.subBlock;
            size_t parsed = 0;
            ParseEntry(e, prefix, h, size, &parsed);
            // An entry's packed data lies between its header and the next block, so its size is
            // added to the jump.
            next += e.fullPackSize;
            // With the old-comment flag, the checksum covers only the parsed fields, not the
            // comment bytes after them.
            size_t covered = (e.flags & kEntryOldComment) ? parsed : size;
            bool bad = HeaderChecksum(h, covered) != e.headCrc;
            // Names longer than the reader takes leave the fields after them
            // unreadable: such a header cannot be trusted either.
            if (e.nameSize > kMaxNameBytesRead) bad = true;
            // Encrypted, the whole header's checksum is tested below first: with a
            // wrong password the "name" is noise and the one report is
            // kMsgCrcFailedEncrypted.
            if (bad && encrypted) {
                entryChecksumFailed = true;
            } else if (bad) {
                ReportBadEntryChecksum(reader, e, prefix.type);
            }
            break;
        }
        case kBlockEnd: {
            EndHead& end = reader.endHead;
            end.headCrc = prefix.headCrc;
            end.type = prefix.type;
            end.flags = prefix.flags;
            end.headSize = prefix.headSize;
            FieldCursor c(h, size, kBlockPrefixSize);
            end.dataCrc = (end.flags & kEndDataCrc) ? c.U32() : 0;
            end.volumeNumber = (end.flags & kEndVolumeNumber) ? c.U16() : 0;
            break;
        }
        case kBlockOldComment:
        case kBlockStop76:
        case kBlockStop79:
            break;
        default:
            // Unknown block types are skipped; with the data-size flag, the 32-bit size after the
            // prefix is added to the jump.
            if (prefix.flags & kBlockHasDataSize) {
                FieldCursor c(h, size, kBlockPrefixSize);
                next += c.U32();
            }
            break;
    }

    // The checksum of all the bytes read is kept for callers such as CheckArchive and
    // UnpackSubBlock to compare with the stored one.
    reader.headerChecksum = HeaderChecksum(h, size);
    reader.currentType = prefix.type;

    if (encrypted) {
        // The next block follows the padding of the last 16-byte block and the 8-byte salt: a
        // 30-byte header decrypted as 32 bytes adds 2 + 8.
        next += (input.Decrypted() - size) + kSaltSize;
        if (reader.headerChecksum != prefix.headCrc) {
            // A failing end block is still accepted when it has the reserved-tail flag and the 7
            // stored bytes before the position are zero.
            bool zeroTail = prefix.type == kBlockEnd && (prefix.flags & kEndReservedTail) &&
                            StoredTailIsZero(reader);
            if (!zeroTail) return EncryptedHeaderFailed(reader);
        }
        if (entryChecksumFailed)
            ReportBadEntryChecksum(reader, prefix.type == kBlockFile ? reader.entry : reader.subBlock, prefix.type);
    }

    // A next block at or before this one would make the block walkers revisit it without end, and
    // one beyond INT64_MAX cannot be sought; both count as damage.
    if (next > (uint64_t)INT64_MAX || (int64_t)next <= reader.blockStart) {
        ReportCorruptHeader("???");
        reader.brokenHeader = true;
        RecordExitCode(kExitDamaged);
        return 0;
    }
    reader.nextBlock = (int64_t)next;
    // The bytes of header read are returned, without padding or salt.
    return (int)size;
}
