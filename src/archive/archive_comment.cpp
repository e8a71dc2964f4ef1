#include "archive/archive_comment.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "crypt/aes_decryptor.h"
#include "crypt/password_key.h"
#include "platform/text_encoding.h"

#if __has_include("unpack/lz_decoder.h")
#include "unpack/lz_decoder.h"
#define KEZ_HAVE_LZ_DECODER 1
#else
#define KEZ_HAVE_LZ_DECODER 0
#endif

static void DecryptPacked(void* state, uint8_t* data, size_t length) {
    ((AesDecryptor*)state)->DecryptCbc(data, (int)length, data);
}

bool UnpackSubBlock(ArchiveReader& reader, ByteBuffer* out, DiskFile* file) {
    EntryHead& sub = reader.subBlock;
    if (reader.headerChecksum != sub.headCrc) {
        ReportErrorId(kMsgSubBlockHeaderCorrupt);
        RecordExitCode(kExitDamaged);
        return false;
    }
    if (sub.method < '0' || sub.method > '5' || sub.unpackVersion > 36 ||
        (sub.method != '0' && !KEZ_HAVE_LZ_DECODER)) {
        ReportErrorId(kMsgSubBlockUnsupported);
        return false;
    }
    if (sub.packSizeLow == 0 && (sub.flags & kEntryToNext) == 0) {
        if (out != nullptr) out->SetLength(0);
        return true;
    }
    // Encrypted data needs the password typed for the headers; no prompt here.
    bool encrypted = (sub.flags & kEntryEncrypted) != 0;
    if (encrypted && reader.options->password[0] == 0) return false;

    UnpackIo& io = reader.subBlockStream;
    io = UnpackIo();
    AesDecryptor decryptor;
    if (encrypted) {
        PrepareDecryptor(&decryptor, reader.options->password, (sub.flags & kEntrySalt) ? sub.salt : nullptr,
                         sub.unpackVersion >= 36, sub.unpackVersion < 29);
        if (decryptor.mode != 0) io.setDecryption(DecryptPacked, &decryptor);
    }
    if (out != nullptr) {
        uint32_t room = sub.unpSizeLow;
        // Stored data in one piece cannot unpack to more than its packed size: a
        // larger stated size is damage and must not cost a giant buffer.
        if (sub.method == '0' && (sub.flags & kEntryToNext) == 0 && sub.packSizeLow < room) room = sub.packSizeLow;
        out->SetLength(room);
        io.setMemoryOutput(out->Data(), room);
    }
    io.packedLeft = sub.packSizeLow;
    io.progressOn = false;
    io.continueInNextVolume = (sub.flags & kEntryToNext) != 0;
    io.packedCrcOn = (sub.flags & kEntryToNext) != 0;
    io.entryHeaderPosition = reader.blockStart;
    io.attach(&reader, file);
    // The data follows the header; with encrypted headers, its padding too.
    reader.SeekOrFail(reader.nextBlock - (int64_t)sub.fullPackSize, kSeekBegin);

    if (sub.method == '0') {
        io.copyStored(sub.unpSizeLow);
    } else {
#if KEZ_HAVE_LZ_DECODER
        LzDecoder decoder(io);
        decoder.expectedSize = sub.unpSizeLow;
        decoder.decodeFile(sub.unpackVersion, false);
#endif
    }
    io.setDecryption(nullptr, nullptr);  // the decryptor ends with this call
    if ((io.unpackedCrc ^ 0xFFFFFFFFu) != sub.fileCrc) {
        ReportErrorId(kMsgSubBlockCrcFailed, reader.Name(), sub.name);
        RecordExitCode(kExitDamaged);
        if (out != nullptr) out->Free();
        return false;
    }
    // Only what was produced counts, never an unwritten tail.
    if (out != nullptr && io.unpackedWritten < out->Length()) out->SetLength((size_t)io.unpackedWritten);
    return true;
}

size_t ReadCommentBlock(ArchiveReader& reader, ByteBuffer& out) {
    bool utf16 = (reader.subBlock.attributes & kCommentUtf16) != 0;
    if (!UnpackSubBlock(reader, &out, nullptr)) return 0;
    size_t n = out.Length();
    if (!utf16) return n;

    n /= 2;  // an odd last byte is dropped
    WideBuffer wide;
    wide.SetLength(n + 1);
    const uint8_t* bytes = out.Data();
    for (size_t i = 0; i < n; i++) wide.Data()[i] = (WideChar)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    wide.Data()[n] = 0;
    out.SetLength(4 * n + 1);
    char* text = (char*)out.Data();
    if (n == 0 || !WideToAnsi(wide.Data(), text, 4 * n)) text[0] = 0;
    text[4 * n] = 0;
    n = strlen(text);
    out.SetLength(n);
    return n;
}

bool ReadArchiveComment(ArchiveReader& reader, ByteBuffer& out) {
    if (!reader.hasComment) return false;
    PositionGuard guard(reader);
    if (reader.mainHead.flags & kMainOldComment) {
        // Comments kept inside the main header are of an older format, not read here.
        reader.SeekOrFail((int64_t)reader.sfxOffset + 20, kSeekBegin);
        ReadNextHeader(reader);
        return false;
    }
    reader.SeekOrFail(FirstBlockPosition(reader), kSeekBegin);
    if (reader.FindSubBlock("CMT") == 0) return false;
    return ReadCommentBlock(reader, out) != 0;
}
