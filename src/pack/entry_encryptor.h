// Encryption of one entry's packed bytes on their way into the archive: whole
// 16-byte blocks as they come, the last one padded with zeros, under a key from
// the password and a salt of the entry's own.
//
//   EntryEncryptor enc(writer);
//   if (!enc.Start(password, version, spec)) fail;   // salt, flag, unpack version
//   writer.BeginEntry(spec);
//   enc.Write(data, size);                           // any number of times
//   spec.packedSize = enc.Finish();
//   writer.FinishEntry(spec);
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "pack/aes_encryptor.h"
#include "pack/archive_writer.h"

// The encryption versions the reader knows: 36 derives keys with the newer SHA-1
// variant, 29 with the older one (different keys for long passwords).
enum { kEncryptVersionOld = 29, kEncryptVersionNew = 36 };

// Largest password kez writes with: every reader derives the same key from it.
enum { kMaxWritePassword = 126 };

class EntryEncryptor {
public:
    explicit EntryEncryptor(ArchiveWriter& writer);
    ~EntryEncryptor();
    EntryEncryptor(const EntryEncryptor&) = delete;
    EntryEncryptor& operator=(const EntryEncryptor&) = delete;

    // Makes a fresh salt (from source, or the system's random source when null) and
    // the key for it; marks spec as encrypted with that salt and with version as its
    // unpack version (the reader takes the encryption version from there). The salt
    // lives in this object: keep it until the entry is finished. False when no salt
    // could be made: the entry must then not be written.
    bool Start(const char* password, uint8_t version, EntrySpec& spec, SaltSource source = nullptr,
               void* context = nullptr);
    // Encrypts and writes; a partial block waits for the next call or Finish.
    void Write(const void* data, size_t size);
    // Writes the last block padded with zeros. The bytes written for the entry,
    // which is its packed size.
    uint64_t Finish();

    // Packed size of `size` bytes once padded.
    static uint64_t PaddedSize(uint64_t size) { return (size + 15) & ~(uint64_t)15; }

private:
    ArchiveWriter& writer_;
    AesEncryptor aes_;
    uint8_t salt_[8];
    uint8_t pending_[16];
    size_t pendingSize_;
    uint64_t written_;
};

// An entry (or sub-block such as the comment) whose data is all at hand, encrypted:
// spec gets salt, flag and version, its packed size becomes the padded size.
bool AddEncryptedEntry(ArchiveWriter& writer, EntrySpec& spec, const void* data, size_t size,
                       const char* password, uint8_t version, SaltSource source = nullptr,
                       void* context = nullptr);
