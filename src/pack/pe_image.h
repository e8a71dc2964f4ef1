// The headers of a Windows program file, as far as rebuilding its resource section
// needs them: where the resources lie, how to put a section of another size in
// their place, and the header checksum.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct PeSection {
    std::string name;
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
    uint32_t characteristics;
    size_t headerOffset;  // of its 40-byte header in the file
};

struct PeLayout {
    size_t peOffset;        // "PE\0\0"
    size_t optionalOffset;  // the optional header
    size_t checksumOffset;
    size_t timeStampOffset;
    size_t directoryOffset;  // the first data directory
    uint32_t directoryCount;
    uint32_t sectionAlignment;
    uint32_t fileAlignment;
    std::vector<PeSection> sections;
    int resourceSection;  // index in sections, -1 when there are no resources
};

// Reads the layout of a 32- or 64-bit program; false with the reason in error.
bool ReadPeLayout(const std::vector<uint8_t>& image, PeLayout& layout, std::string& error);

// Puts `resources` (laid out for the resource section's address) in place of the
// resource section. Sections behind it move; only the relocations may lie there,
// as nothing but their directory points into them. Bytes behind the last section
// (a message block) move along. Sizes and directories are
// updated; the checksum is left for the finished file.
bool ReplaceResourceSection(std::vector<uint8_t>& image, const std::vector<uint8_t>& resources, std::string& error);

// The header checksum of a whole file, fed in pieces in file order: 16-bit sums
// with the carry folded in, the checksum field itself counted as zero, plus the
// file's length.
class PeChecksum {
public:
    explicit PeChecksum(size_t checksumOffset) : skip_(checksumOffset) {}
    void Update(const uint8_t* data, size_t size);
    uint32_t Finish() const;

private:
    size_t skip_;
    size_t position_ = 0;
    uint32_t sum_ = 0;
    int pendingLow_ = -1;  // the first byte of a word split between pieces
};

inline uint32_t ReadLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
inline uint16_t ReadLe16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline void WriteLe16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
