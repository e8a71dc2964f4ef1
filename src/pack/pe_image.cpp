/*
 * Parses the headers of a 32- or 64-bit Windows executable held in memory and rebuilds it with a
 * resource section of another size. ReadPeLayout gathers the offsets and section table that
 * ReplaceResourceSection relies on. The rebuild copies the bytes before the resource section, the
 * new resources padded to the file alignment, and everything after the old section, then patches
 * section headers, image sizes and data directories. PeChecksum takes the finished file in order
 * and needs the layout's checksum offset so that it counts that field as zero.
 */
#include "pe_image.h"

#include <string.h>

namespace {

// Index of the resource entry among the 8-byte data directory entries, each an address followed by
// a size.
const uint32_t kResourceDirectory = 2;
const uint32_t kCertificateDirectory = 4;  // a file offset, not an address

// Rounds up to a multiple: AlignUp(5000, 4096) is 8192, and a multiple stays as it is.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Tests the range against the image without adding offset and size.
bool Within(const std::vector<uint8_t>& image, size_t offset, size_t size) {
    return offset <= image.size() && size <= image.size() - offset;
}

}  // namespace

bool ReadPeLayout(const std::vector<uint8_t>& image, PeLayout& layout, std::string& error) {
    // Set first so that every early false carries it; it is cleared only on success.
    error = "not a Windows program";
    // The dword at 0x3C gives the offset of the PE signature; 24 bytes cover the signature and the
    // COFF header.
    if (!Within(image, 0, 0x40) || image[0] != 'M' || image[1] != 'Z') return false;
    layout.peOffset = ReadLe32(&image[0x3C]);
    if (!Within(image, layout.peOffset, 24) || memcmp(&image[layout.peOffset], "PE\0\0", 4) != 0) return false;
    const uint8_t* coff = &image[layout.peOffset + 4];
    // COFF header fields: the section count at +2 and the optional header size at +16.
    uint32_t sectionCount = ReadLe16(coff + 2);
    uint32_t optionalSize = ReadLe16(coff + 16);
    layout.timeStampOffset = layout.peOffset + 8;
    layout.optionalOffset = layout.peOffset + 24;
    if (!Within(image, layout.optionalOffset, optionalSize) || optionalSize < 96) return false;
    const uint8_t* optional = &image[layout.optionalOffset];
    uint16_t magic = ReadLe16(optional);
    // Data directories start at 96 in a 32-bit (0x10B) and at 112 in a 64-bit (0x20B) optional
    // header; any other magic is rejected.
    size_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    if (directories == 0 || optionalSize < directories) return false;
    layout.sectionAlignment = ReadLe32(optional + 32);
    layout.fileAlignment = ReadLe32(optional + 36);
    layout.checksumOffset = layout.optionalOffset + 64;
    layout.directoryOffset = layout.optionalOffset + directories;
    // The count is the dword just before the directories, trimmed to what the header holds. For
    // example, optionalSize 224 with 96 fixed bytes leaves room for 16 entries.
    layout.directoryCount = ReadLe32(optional + directories - 4);
    if (layout.directoryCount > (optionalSize - directories) / 8) layout.directoryCount = (uint32_t)((optionalSize - directories) / 8);
    // Both alignments must be nonzero, and the file alignment a power of two.
    if (layout.fileAlignment == 0 || layout.sectionAlignment == 0 || (layout.fileAlignment & (layout.fileAlignment - 1)) != 0)
        return false;
    size_t table = layout.optionalOffset + optionalSize;
    // Section headers follow the optional header, 40 bytes each.
    if (!Within(image, table, (size_t)sectionCount * 40)) return false;
    layout.sections.clear();
    layout.resourceSection = -1;
    uint32_t resourceAddress = 0;
    // The resource directory's address, matched against each section's virtual address; 0 means
    // none.
    if (layout.directoryCount > kResourceDirectory)
        resourceAddress = ReadLe32(&image[layout.directoryOffset + 8 * kResourceDirectory]);
    for (uint32_t i = 0; i < sectionCount; i++) {
        const uint8_t* h = &image[table + 40 * i];
        PeSection s;
        s.name.assign((const char*)h, strnlen((const char*)h, 8));
        s.virtualSize = ReadLe32(h + 8);
        s.virtualAddress = ReadLe32(h + 12);
        s.rawSize = ReadLe32(h + 16);
        s.rawOffset = ReadLe32(h + 20);
        s.characteristics = ReadLe32(h + 36);
        s.headerOffset = table + 40 * i;
        // Sections with raw data must lie wholly in the file; those with rawSize 0 have no file
        // bytes to check.
        if (s.rawSize != 0 && !Within(image, s.rawOffset, s.rawSize)) {
            error = "a section lies beyond the end of the file";
            return false;
        }
        // Only an exact start address matches; if several match, the last one wins.
        if (resourceAddress != 0 && resourceAddress == s.virtualAddress) layout.resourceSection = (int)i;
        layout.sections.push_back(s);
    }
    error.clear();
    return true;
}

bool ReplaceResourceSection(std::vector<uint8_t>& image, const std::vector<uint8_t>& resources, std::string& error) {
    PeLayout layout;
    if (!ReadPeLayout(image, layout, error)) return false;
    if (layout.resourceSection < 0) {
        error = "the program has no resource section of its own";
        return false;
    }
    PeSection rsrc = layout.sections[(size_t)layout.resourceSection];
    // A symbol table behind the image would point to the wrong place once the
    // sections move; other data there (a stub's message block) moves with the end.
    if (ReadLe32(&image[layout.peOffset + 12]) != 0) {
        error = "the program carries a symbol table behind its sections";
        return false;
    }
    // A nonzero certificate entry means the file carries a signature that the rebuilt bytes would
    // no longer match.
    if (layout.directoryCount > kCertificateDirectory &&
        ReadLe32(&image[layout.directoryOffset + 8 * kCertificateDirectory]) != 0) {
        error = "the program is signed: sign the installer instead";
        return false;
    }
    std::vector<const PeSection*> moved;
    for (const PeSection& s : layout.sections) {
        // Sections at higher addresses must move. Each must be .reloc and, if it has file data,
        // must lie after the resources in the file as well.
        if (s.virtualAddress <= rsrc.virtualAddress) continue;
        if (s.name != ".reloc" || (s.rawSize != 0 && s.rawOffset < rsrc.rawOffset)) {
            error = "the section " + s.name + " follows the resources: it cannot be moved";
            return false;
        }
        moved.push_back(&s);
    }
    // rawDelta shifts later file data and addressDelta shifts later sections in memory. With raw
    // 0x2000, virtual 0x1800, alignments 0x200/0x1000 and 0x2100 new bytes: newRaw 0x2200,
    // rawDelta +0x200, addressDelta 0x3000-0x2000 = +0x1000.
    uint32_t newRaw = AlignUp((uint32_t)resources.size(), layout.fileAlignment);
    int64_t rawDelta = (int64_t)newRaw - rsrc.rawSize;
    int64_t addressDelta = (int64_t)AlignUp((uint32_t)resources.size(), layout.sectionAlignment) -
                           (int64_t)AlignUp(rsrc.virtualSize, layout.sectionAlignment);

    // Assembles the head before the section, the resources, zero padding up to newRaw, then
    // everything after the old section, including data behind the last section.
    std::vector<uint8_t> out(image.begin(), image.begin() + rsrc.rawOffset);
    out.insert(out.end(), resources.begin(), resources.end());
    out.resize(rsrc.rawOffset + newRaw, 0);
    out.insert(out.end(), image.begin() + rsrc.rawOffset + rsrc.rawSize, image.end());

    // Section header fields: virtual size at +8, virtual address at +12, raw size at +16, raw
    // offset at +20.
    uint8_t* header = &out[rsrc.headerOffset];
    WriteLe32(header + 8, (uint32_t)resources.size());
    WriteLe32(header + 16, newRaw);
    uint32_t imageSize = 0;
    // The image size becomes the highest aligned section end, using the new size for the resource
    // section and the new address for moved sections.
    for (const PeSection& s : layout.sections) {
        uint32_t address = s.virtualAddress, size = s.virtualSize;
        if (&s == &layout.sections[(size_t)layout.resourceSection]) size = (uint32_t)resources.size();
        // moved holds pointers into layout.sections, so sections are matched by identity.
        for (const PeSection* m : moved) {
            if (m != &s) continue;
            uint8_t* h = &out[s.headerOffset];
            address = (uint32_t)(s.virtualAddress + addressDelta);
            WriteLe32(h + 12, address);
            if (s.rawSize != 0) WriteLe32(h + 20, (uint32_t)(s.rawOffset + rawDelta));
            // Directories that point into it (the relocations) follow it.
            for (uint32_t d = 0; d < layout.directoryCount; d++) {
                // The certificate entry holds a file offset, so it is never shifted.
                if (d == kCertificateDirectory) continue;
                uint8_t* entry = &out[layout.directoryOffset + 8 * d];
                uint32_t rva = ReadLe32(entry);
                // An entry is shifted when it falls inside the section's old aligned span.
                if (rva >= s.virtualAddress && rva < s.virtualAddress + AlignUp(s.virtualSize, layout.sectionAlignment))
                    WriteLe32(entry, (uint32_t)(rva + addressDelta));
            }
        }
        uint32_t end = AlignUp(address + size, layout.sectionAlignment);
        if (end > imageSize) imageSize = end;
    }
    uint8_t* optional = &out[layout.optionalOffset];
    // The initialised-data size changes by the same amount as the file data.
    WriteLe32(optional + 8, (uint32_t)(ReadLe32(optional + 8) + rawDelta));  // initialised data
    // SizeOfImage lives at +56 of the optional header.
    WriteLe32(optional + 56, imageSize);
    // Only the resource directory's size changes, because the resource section keeps its address.
    WriteLe32(&out[layout.directoryOffset + 8 * kResourceDirectory + 4], (uint32_t)resources.size());
    // The image is swapped only after every check has passed; on any false return it is left as it
    // was.
    image.swap(out);
    return true;
}

// Sums little-endian 16-bit words across calls. position_ locates the checksum field, and
// pendingLow_ carries an odd byte over to the next call.
void PeChecksum::Update(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++, position_++) {
        // The four bytes at skip_ count as zero whatever they hold.
        uint8_t byte = (position_ >= skip_ && position_ < skip_ + 4) ? 0 : data[i];
        if (pendingLow_ < 0) {
            pendingLow_ = byte;
            continue;
        }
        sum_ += (uint32_t)pendingLow_ | ((uint32_t)byte << 8);
        // Folding after each word keeps sum_ at most 0x10000.
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
        pendingLow_ = -1;
    }
}

uint32_t PeChecksum::Finish() const {
    uint32_t sum = sum_;
    // An odd file length leaves one byte, added as a word with a zero high byte.
    if (pendingLow_ >= 0) {
        sum += (uint32_t)pendingLow_;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // A second fold absorbs a carry left by the first.
    sum = (sum & 0xFFFF) + (sum >> 16);
    // Adds the total bytes fed: a folded sum of 0x1234 over 0x800 bytes gives 0x1A34.
    return (sum & 0xFFFF) + (uint32_t)position_;
}
