/*
 * Plan reads the archive once through ArchiveReader and records, volume by volume, the byte ranges
 * to copy and a decrypted copy of each header of an entry that must be cut; Write replays that
 * list, giving each volume a signature, main header, its pieces and an end block. Space is counted
 * with the main header and the end block reserved, so the end block always fits after the last
 * piece. Write relies on what Plan leaves: source_ open for raw reads, the main header fields and
 * pieces_ in volume order.
 */
#include "pack/volume_splitter.h"

#include <stdio.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "archive/extract_options.h"
#include "archive/header_decryption.h"
#include "archive/volume_names.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/ui_seam.h"
#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "platform/code_page_text.h"
#include "platform/disk_file.h"
#include "platform/path_names.h"

namespace {

// Bytes read per call when copying or hashing, 1 MiB.
const size_t kCopyChunk = 1 << 20;

uint64_t EncodedHeaderSize(uint64_t plain, bool encrypted) {
    // Encrypted headers take a salt and are padded to whole 16-byte blocks: a 13-byte header takes
    // kSaltSize plus 16 bytes.
    return encrypted ? kSaltSize + ((plain + 15) & ~(uint64_t)15) : plain;
}

// Prefix and the end block "another volume follows" with the volume number.
const uint64_t kEndBlockPlain = kBlockPrefixSize + 2;

// Plain header offsets: checksum at 0, flags at 3, packed size at 7, CRC at 16, and the packed
// size's high half at 32 when large sizes are flagged.
void PatchPiece(std::vector<uint8_t>& header, bool fromPrevious, bool toNext, uint64_t packed, uint32_t crc) {
    uint8_t* h = header.data();
    // Only the two piece flags are replaced; all other flags stay.
    uint16_t flags = GetLe16(h + 3) & (uint16_t)~(kEntryFromPrevious | kEntryToNext);
    if (fromPrevious) flags |= kEntryFromPrevious;
    if (toNext) flags |= kEntryToNext;
    PutLe16(h + 3, flags);
    PutLe32(h + 7, (uint32_t)packed);
    if (flags & kEntryLargeSizes) PutLe32(h + 32, (uint32_t)(packed >> 32));
    PutLe32(h + 16, crc);
    // The checksum goes last because it covers the fields patched above.
    PutLe16(h, HeaderChecksum(h, header.size()));
}

// The name already ends in ".partN" (before its extension): it numbers itself.
bool HasPartNumber(const char* name) {
    // For "a.part12.exe" end stops at ".exe", p backs over "12" and the five bytes before are
    // ".part" in any case, so true; "a.exe" has no digits and gives false.
    const char* dot = ExtensionPart(name);
    const char* end = dot != nullptr ? dot : name + strlen(name);
    const char* p = end;
    while (p > name && p[-1] >= '0' && p[-1] <= '9') p--;
    return p < end && p - name >= 5 && CompareNoCasePrefix(p - 5, ".part", 5) == 0;
}

}  // namespace

VolumeSplitter::VolumeSplitter(uint64_t volumeSize, const char* password)
    : volumeSize_(volumeSize),
      source_(nullptr),
      prefixSize_(0),
      mainFlags_(0),
      mainReserved1_(0),
      mainReserved2_(0),
      encryptVersion_(0),
      headersEncrypted_(false),
      volumeCount_(0) {
    // Null becomes the empty password; longer ones are cut to 127 characters.
    snprintf(password_, sizeof(password_), "%s", password != nullptr ? password : "");
}

VolumeSplitter::~VolumeSplitter() {
    delete source_;
    // Writing through volatile keeps the wipe from being dropped as a dead store.
    volatile char* p = password_;
    for (size_t i = 0; i < sizeof(password_); i++) p[i] = 0;
}

bool VolumeSplitter::ReadPlainHeader(uint64_t at, uint16_t headSize, std::vector<uint8_t>& out) {
    uint64_t encoded = EncodedHeaderSize(headSize, headersEncrypted_);
    // The encoded form is read whole; after decryption only headSize bytes past the salt are kept,
    // dropping the padding.
    std::vector<uint8_t> bytes((size_t)encoded);
    source_->SeekOrFail((int64_t)at, kSeekBegin);
    if (source_->Read(bytes.data(), (int)encoded) != (int)encoded) return false;
    if (headersEncrypted_) {
        HeaderCipher cipher;
        if (!StartHeaderDecryption(cipher, password_, bytes.data(), encryptVersion_)) return false;
        DecryptHeaderBytes(cipher, bytes.data() + kSaltSize, (size_t)encoded - kSaltSize);
        out.assign(bytes.begin() + kSaltSize, bytes.begin() + kSaltSize + headSize);
    } else {
        out.swap(bytes);
    }
    return GetLe16(out.data()) == HeaderChecksum(out.data(), out.size());
}

bool VolumeSplitter::Plan(const char* archivePath) {
    archivePath_ = archivePath;
    pieces_.clear();
    headers_.clear();
    volumeCount_ = 0;
    ExtractOptions options;
    snprintf(options.password, sizeof(options.password), "%s", password_);
    ArchiveReader reader(&options);
    if (!reader.OpenArchive(archivePath, nullptr)) return false;
    prefixSize_ = reader.sfxOffset;
    mainFlags_ = reader.mainHead.flags;
    mainReserved1_ = reader.mainHead.reserved1;
    mainReserved2_ = reader.mainHead.reserved2;
    encryptVersion_ = reader.mainHead.encryptVersion;
    headersEncrypted_ = reader.headersEncrypted;
    // The reader only parses; a separate DiskFile, replacing one from an earlier Plan, serves the
    // raw reads of Write.
    delete source_;
    source_ = new DiskFile();
    if (!source_->OpenOrReport(archivePath, nullptr)) return false;

    // What every volume holds besides its blocks.
    uint64_t mainSize = kSignatureSize + kMainHeaderSize + ((mainFlags_ & kMainEncryptVersion) ? 1 : 0);
    uint64_t endSize = EncodedHeaderSize(kEndBlockPlain, headersEncrypted_);
    uint32_t volume = 0;
    // Only the first volume carries the prefix; startVolume resets used to mainSize alone.
    uint64_t used = prefixSize_ + mainSize;
    bool fresh = true;
    // At least one byte must fit after what begins the first volume plus the reserved end block;
    // the reported need is that plus one.
    if (used + endSize >= volumeSize_) {
        ReportError("Volumes of %llu bytes cannot hold the %llu bytes that must begin the first one",
                    (unsigned long long)volumeSize_, (unsigned long long)(used + endSize + 1));
        return false;
    }
    auto startVolume = [&]() {
        volume++;
        used = mainSize;
        fresh = true;
    };
    auto tooSmall = [&](uint64_t need) {
        ReportError("Volumes of %llu bytes are too small: a block of %llu bytes must stay whole",
                    (unsigned long long)volumeSize_, (unsigned long long)need);
        return false;
    };

    reader.SeekOrFail(FirstBlockPosition(reader), kSeekBegin);
    for (;;) {
        if (ReadNextHeader(reader) == 0) {
            ReportErrorId(kMsgUnexpectedEnd);
            return false;
        }
        if (reader.currentType == kBlockEnd) break;
        uint64_t start = (uint64_t)reader.blockStart, next = (uint64_t)reader.nextBlock;
        uint64_t blockSize = next - start;
        bool file = reader.currentType == kBlockFile;
        uint64_t dataSize = file ? reader.entry.fullPackSize : 0;
        uint16_t headSize = reader.entry.headSize;
        reader.SkipToNextBlock();
        for (;;) {
            // A whole block fits when it and the end block still fit; reaching the size exactly is
            // allowed.
            if (used + blockSize + endSize <= volumeSize_) {
                pieces_.push_back({volume, start, blockSize, -1, true, true});
                used += blockSize;
                fresh = false;
                break;
            }
            // Non-file blocks, files without data and entries already split are never cut: if even
            // an empty volume cannot take them Plan fails, otherwise the block is retried in the
            // next volume.
            if (!file || dataSize == 0 || (reader.entry.flags & (kEntryFromPrevious | kEntryToNext)) != 0) {
                if (fresh) return tooSmall(blockSize + mainSize + endSize);
                startVolume();
                continue;
            }
            // The file's data is cut: each piece gets a copy of the header.
            std::vector<uint8_t> header;
            if (!ReadPlainHeader(start, headSize, header)) {
                ReportErrorId(kMsgHeaderCorrupt, reader.entry.name);
                return false;
            }
            headers_.push_back(header);
            int index = (int)headers_.size() - 1;
            uint64_t headerSize = EncodedHeaderSize(headSize, headersEncrypted_);
            // The packed data ends the block; the header bytes in front of from are not copied,
            // each piece gets its own patched copy instead.
            uint64_t from = next - dataSize, left = dataSize;
            bool first = true;
            while (left > 0) {
                // Each piece needs its header, at least one data byte and the end block.
                if (used + headerSize + endSize >= volumeSize_) {
                    if (fresh) return tooSmall(headerSize + 1 + mainSize + endSize);
                    startVolume();
                    continue;
                }
                // Volume 1000, used 900, header 40, end block 20: room is 40, so of 100 bytes left
                // a 40-byte piece ends this volume and the other 60 go on in the next.
                uint64_t room = volumeSize_ - used - headerSize - endSize;
                uint64_t piece = left < room ? left : room;
                bool last = piece == left;
                pieces_.push_back({volume, from, piece, index, first, last});
                used += headerSize + piece;
                fresh = false;
                from += piece;
                left -= piece;
                first = false;
                if (!last) startVolume();
            }
            break;
        }
    }
    volumeCount_ = (int)volume + 1;
    return true;
}

template <typename Use>
bool VolumeSplitter::ReadInChunks(uint64_t from, uint64_t size, Use use) {
    // One buffer for all pieces: a set of many small files has a piece per block.
    if (chunk_.empty()) chunk_.resize(kCopyChunk);
    source_->SeekOrFail((int64_t)from, kSeekBegin);
    while (size > 0) {
        int want = size < kCopyChunk ? (int)size : (int)kCopyChunk;
        if (source_->Read(chunk_.data(), want) != want) {
            ReportErrorId(kMsgUnexpectedEnd);
            return false;
        }
        use(chunk_.data(), (size_t)want);
        size -= (uint64_t)want;
    }
    return true;
}

bool VolumeSplitter::CopyBytes(ArchiveWriter& writer, uint64_t from, uint64_t size) {
    return ReadInChunks(from, size, [&](const uint8_t* data, size_t length) {
        writer.WriteRaw(data, length);
        uiCheck();
    });
}

bool VolumeSplitter::CrcOf(uint64_t from, uint64_t size, uint32_t* crc) {
    // CRC-32 starts from all ones and is inverted at the end.
    uint32_t value = 0xFFFFFFFFu;
    auto add = [&](const uint8_t* data, size_t length) { value = Crc32Update(value, data, length); };
    if (!ReadInChunks(from, size, add)) return false;
    *crc = value ^ 0xFFFFFFFFu;
    return true;
}

bool VolumeSplitter::Write(const std::vector<std::string>& paths, bool numberedNames) {
    // Needs a successful Plan and one path per planned volume.
    if ((int)paths.size() != volumeCount_ || source_ == nullptr) return false;
    MainSpec main = {};
    // The numbered-volumes flag follows numberedNames; the old-comment flag is always cleared.
    main.flags = (uint16_t)(mainFlags_ & ~(kMainNumberedVolumes | kMainOldComment));
    if (numberedNames) main.flags |= kMainNumberedVolumes;
    main.reserved1 = mainReserved1_;
    main.reserved2 = mainReserved2_;
    main.encryptVersion = encryptVersion_;
    size_t next = 0;
    for (int v = 0; v < volumeCount_; v++) {
        DiskFile out;
        if (!out.CreateOrReport(paths[v].c_str(), nullptr)) {
            RecordExitCode(kExitCreateError);
            return false;
        }
        ArchiveWriter writer(&out);
        // Only the first volume gets the bytes in front of the archive.
        if (v == 0 && !CopyBytes(writer, 0, prefixSize_)) return false;
        writer.WriteSignature();
        if (!writer.WriteMainHeader(main)) return false;
        // Header encryption is switched on only after the main header is written.
        if (headersEncrypted_) writer.EncryptHeaders(password_);
        for (; next < pieces_.size() && pieces_[next].volume == (uint32_t)v; next++) {
            const Piece& piece = pieces_[next];
            if (piece.header >= 0) {
                std::vector<uint8_t> header = headers_[(size_t)piece.header];
                uint32_t crc = GetLe32(header.data() + 16);
                // The CRC as read serves the last piece; every other piece is hashed first,
                // reading its bytes twice.
                if (!piece.last && !CrcOf(piece.from, piece.size, &crc)) return false;
                PatchPiece(header, !piece.first, !piece.last, piece.size, crc);
                if (!writer.WriteHeaderAsIs(header.data(), header.size())) {
                    ReportError("No random bytes from the system for the salt of a header");
                    RecordExitCode(kExitFatal);
                    return false;
                }
            }
            if (!CopyBytes(writer, piece.from, piece.size)) return false;
        }
        // The volume number is v counted from 0; every volume but the last also says another
        // follows.
        uint16_t endFlags = kEndVolumeNumber | (v + 1 < volumeCount_ ? kEndNextVolume : 0);
        if (!writer.WriteEndBlock(endFlags, 0, (uint16_t)v)) return false;
        // Checked after the end block, so the whole volume, stub included on the first, is held to
        // the limit.
        if (writer.Position() > volumeSize_) {
            ReportError("%s came out larger than the volume size", paths[v].c_str());
            RecordExitCode(kExitFatal);
            return false;
        }
        if (!out.Close()) return false;
    }
    return true;
}

std::vector<std::string> VolumeNames(const std::string& target, int count, bool olderScheme) {
    std::vector<std::string> names;
    // Longer targets give no names, leaving room in the 1024-byte buffer for an inserted part
    // number.
    if (target.size() > 1000) return names;
    char name[1024];
    snprintf(name, sizeof(name), "%s", target.c_str());
    if (!olderScheme && !HasPartNumber(name)) {
        // "name.ext" -> "name.part1.ext", as wide as the last number needs.
        int digits = 1;
        // count 12 gives 2 digits, so "a.exe" becomes "a.part01.exe"; without an extension the
        // number goes at the end.
        for (int n = count; n >= 10; n /= 10) digits++;
        char number[32];
        snprintf(number, sizeof(number), ".part%0*d", digits, 1);
        char* dot = ExtensionPart(name);
        std::string withNumber = dot == nullptr ? std::string(name) + number
                                                : std::string(name, (size_t)(dot - name)) + number + dot;
        snprintf(name, sizeof(name), "%s", withNumber.c_str());
    }
    for (int i = 0; i < count; i++) {
        names.push_back(name);
        // Each later name is stepped from the one before; one failed step empties the whole
        // result.
        if (i + 1 < count && !StepVolumeName(name, olderScheme)) return std::vector<std::string>();
    }
    return names;
}
