/*
 * EntryEncryptor sits between the entry's bytes and ArchiveWriter::WriteData. Start makes the salt
 * and key and marks the spec. Write encrypts whole 16-byte blocks in CBC mode and holds back any
 * remainder. Finish pads that remainder with zeros, wipes the key and returns the bytes written.
 * AddEncryptedEntry runs that sequence for data held in memory, calling BeginEntry before the data
 * and FinishEntry after it.
 */
#include "pack/entry_encryptor.h"

#include <string.h>

#include "crypt/secure_wipe.h"
#include "pack/encryption_setup.h"

EntryEncryptor::EntryEncryptor(ArchiveWriter& writer) : writer_(writer), pendingSize_(0), written_(0) {
    memset(salt_, 0, sizeof(salt_));
    memset(pending_, 0, sizeof(pending_));
}

EntryEncryptor::~EntryEncryptor() { SecureWipe(pending_, sizeof(pending_)); }

bool EntryEncryptor::Start(const char* password, uint8_t version, EntrySpec& spec, SaltSource source,
                           void* context) {
    pendingSize_ = 0;
    written_ = 0;
    // spec.salt will point into salt_, so this object must outlive the writer's use of spec.
    bool salted = source != nullptr ? source(salt_, context) : MakeSalt(salt_);
    if (!salted) return false;
    PrepareEncryptor(&aes_, password, salt_, version >= kEncryptVersionNew);
    spec.flags |= kEntryEncrypted;
    spec.salt = salt_;
    spec.unpackVersion = version;
    return true;
}

void EntryEncryptor::Write(const void* data, size_t size) {
    const uint8_t* p = (const uint8_t*)data;
    if (pendingSize_ > 0) {
        // Tops up the held-back bytes first so blocks keep stream order: with 10 pending and 20
        // given, 6 complete the block and 14 go on.
        size_t take = 16 - pendingSize_ < size ? 16 - pendingSize_ : size;
        memcpy(pending_ + pendingSize_, p, take);
        pendingSize_ += take;
        p += take;
        size -= take;
        if (pendingSize_ < 16) return;
        aes_.EncryptCbc(pending_, 16, pending_);
        writer_.WriteData(pending_, 16);
        written_ += 16;
        pendingSize_ = 0;
    }
    uint8_t block[4096];
    while (size >= 16) {
        // Encrypts at most 4096 bytes per pass, and the last pass takes whole blocks only: 5000
        // bytes go as 4096, then 896, and 8 wait in pending_.
        size_t n = size < sizeof(block) ? size & ~(size_t)15 : sizeof(block);
        aes_.EncryptCbc(p, (int)n, block);
        writer_.WriteData(block, n);
        written_ += n;
        p += n;
        size -= n;
    }
    memcpy(pending_, p, size);
    pendingSize_ = size;
}

uint64_t EntryEncryptor::Finish() {
    if (pendingSize_ > 0) {
        memset(pending_ + pendingSize_, 0, 16 - pendingSize_);
        aes_.EncryptCbc(pending_, 16, pending_);
        writer_.WriteData(pending_, 16);
        written_ += 16;
        pendingSize_ = 0;
    }
    aes_.Wipe();
    return written_;
}

bool AddEncryptedEntry(ArchiveWriter& writer, EntrySpec& spec, const void* data, size_t size,
                       const char* password, uint8_t version, SaltSource source, void* context) {
    EntryEncryptor encryptor(writer);
    if (!encryptor.Start(password, version, spec, source, context)) return false;
    // The padded size is known before any data, 20 bytes giving 32, so the header BeginEntry
    // writes keeps its length when FinishEntry rewrites it.
    spec.packedSize = EntryEncryptor::PaddedSize(size);
    if (!writer.BeginEntry(spec)) return false;
    encryptor.Write(data, size);
    encryptor.Finish();
    return writer.FinishEntry(spec);
}
