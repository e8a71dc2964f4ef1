// Archives built with the writer at test time, written to files the reader opens.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/byte_buffer.h"
#include "pack/archive_writer.h"

// Bytes of an archive under construction, in memory.
struct ArchiveBytes {
    ByteBuffer bytes;
    ArchiveWriter writer{&bytes};

    // Signature and a main header with these flags.
    void Start(uint16_t mainFlags = 0);
    // A stored file entry with content.
    void File(const std::string& name, const std::string& content, uint16_t flags = 0);
    std::vector<uint8_t> Vector() const;
};

// A file in the test's temporary folder; the path is returned.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& data);
std::string WriteTempFile(const std::string& name, const ByteBuffer& data);

// Opens path with a reader (no check yet).
bool OpenForReading(ArchiveReader& reader, const std::string& path);

EntrySpec StoredSpec(const std::string& name, const std::string& content);
