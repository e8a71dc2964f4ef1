/*
 * Builds test archives in memory with ArchiveWriter, saves them as temporary files and opens them
 * with ArchiveReader. Start writes the signature and main header; File then appends stored entries
 * described by StoredSpec. Tests pass the bytes, or Vector(), to WriteTempFile and open the
 * returned path with OpenForReading.
 */
#include "archive_fixture.h"

#include <stdio.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <deque>

#include <gtest/gtest.h>

#include "crypt/crc32.h"

void ArchiveBytes::Start(uint16_t mainFlags) {
    writer.WriteSignature();
    MainSpec main = {};
    main.flags = mainFlags;
    // ASSERT_TRUE in a void helper fails the test but returns only from this function.
    ASSERT_TRUE(writer.WriteMainHeader(main));
}

EntrySpec StoredSpec(const std::string& name, const std::string& content) {
    // An EntrySpec only points at its name: keep every name for the life of the tests.
    static std::deque<std::string> names;
    // A deque keeps earlier elements in place as it grows, so name pointers held by earlier specs
    // stay valid.
    names.push_back(name);
    EntrySpec spec;
    InitEntrySpec(spec);
    spec.name = names.back().c_str();
    spec.nameLength = name.size();
    spec.packedSize = content.size();
    spec.unpackedSize = content.size();
    spec.crc = Crc32Of(content.data(), content.size());
    spec.dosTime = 0x5A8C4C21;  // 2025-04-12 09:33:02
    spec.attributes = 0x20;
    return spec;
}

void ArchiveBytes::File(const std::string& name, const std::string& content, uint16_t flags) {
    EntrySpec spec = StoredSpec(name, content);
    spec.flags = flags;
    ASSERT_TRUE(writer.AddEntry(spec, content.data()));
}

std::vector<uint8_t> ArchiveBytes::Vector() const {
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Length());
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& data) {
    // The process id keeps tests that run at the same time (ctest -j) apart.
    std::string path = ::testing::TempDir() + "kez_archive_" + std::to_string(getpid()) + "_" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    // On failure the path is still returned; the failed expectation is already recorded.
    if (f == nullptr) return path;
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return path;
}

std::string WriteTempFile(const std::string& name, const ByteBuffer& data) {
    return WriteTempFile(name, std::vector<uint8_t>(data.Data(), data.Data() + data.Length()));
}

bool OpenForReading(ArchiveReader& reader, const std::string& path) {
    return reader.Open(path.c_str(), nullptr, false, false);
}
