// The resource writer kez uses on its copy of the installer stub: the resource
// directory, the program headers around a section of another size, the checksum,
// and the packager's files (icon, picture, version texts, manifest level).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "pack/bitmap_file.h"
#include "pack/icon_file.h"
#include "pack/installer_resources.h"
#include "pack/manifest_level.h"
#include "pack/pe_image.h"
#include "pack/resource_tree.h"
#include "pack/version_resource.h"

namespace {

// Only the string parts of the keys are set; Describe prints the numeric parts of such keys as #0.
Resource Named(const std::u16string& type, const std::u16string& name, uint16_t language, std::vector<uint8_t> data) {
    Resource r;
    r.type.name = type;
    r.name.name = name;
    r.language = language;
    r.data = data;
    return r;
}

Resource Numbered(uint16_t type, uint16_t name, uint16_t language, std::vector<uint8_t> data) {
    Resource r;
    r.type = ResourceKey::Number(type);
    r.name = ResourceKey::Number(name);
    r.language = language;
    r.data = data;
    return r;
}

// Formats a resource as type#id/name#id/language:size, narrowing each UTF-16 unit to a char, so
// only ASCII names print faithfully. For example, Numbered(3, 1, 0x409, nine bytes) gives
// "#3/#1/1033:9".
std::string Describe(const Resource& r) {
    std::string s;
    for (char16_t c : r.type.name) s += (char)c;
    s += "#" + std::to_string(r.type.id) + "/";
    for (char16_t c : r.name.name) s += (char)c;
    s += "#" + std::to_string(r.name.id) + "/" + std::to_string(r.language) + ":" + std::to_string(r.data.size());
    return s;
}

TEST(ResourceTree, LaysOutWhatItReadsBackInLoaderOrder) {
    // Given out of order: the section lists named keys first (without regard to
    // case), then numbers ascending, languages ascending.
    std::vector<Resource> given = {
        Numbered(24, 1, 0x409, {'<', 'x', '>'}),
        Named(u"", u"STARTDLG", 0x409, std::vector<uint8_t>(13, 7)),
        Numbered(3, 2, 0x409, std::vector<uint8_t>(5, 1)),
        Numbered(3, 1, 0x407, {}),
        Numbered(3, 1, 0x409, std::vector<uint8_t>(9, 2)),
        Named(u"", u"ASKNEXTVOL", 0x409, {1}),
        Named(u"MyType", u"b", 0, {2}),
        Named(u"mytype", u"A", 0, {3}),  // the same type as MyType for the loader: one directory
    };
    // The two dialog names are moved under the numbered type 5, giving a numbered type with string
    // names beneath it.
    given[1].type = ResourceKey::Number(5);
    given[5].type = ResourceKey::Number(5);
    const uint32_t address = 0x31000;
    // 0x31000 is the address the section is given for its data entries, and 12345 is the stamp
    // written at offset 4 of the root directory.
    std::vector<uint8_t> section = BuildResourceSection(given, address, 12345);
    std::vector<Resource> back;
    std::string error;
    ASSERT_TRUE(ReadResourceTree(section, address, back, error)) << error;
    std::vector<std::string> order;
    for (const Resource& r : back) order.push_back(Describe(r));
    // The two type spellings come back as one type, spelled mytype. Within it "A" sorts before "b"
    // regardless of case, and language 0x407 (1031) comes before 0x409 (1033).
    EXPECT_EQ(order, (std::vector<std::string>{"mytype#0/A#0/0:1", "mytype#0/b#0/0:1", "#3/#1/1031:0", "#3/#1/1033:9",
                                               "#3/#2/1033:5", "#5/ASKNEXTVOL#0/1033:1", "#5/STARTDLG#0/1033:13",
                                               "#24/#1/1033:3"}));
    EXPECT_EQ(back[6].data, std::vector<uint8_t>(13, 7));
    // Directory stamps and the data's alignment.
    EXPECT_EQ(ReadLe32(&section[4]), 12345u);
    // Offsets 12 and 14 of the root directory hold the counts of named entries and numbered
    // entries.
    EXPECT_EQ(ReadLe16(&section[12]), 1);  // one named type
    EXPECT_EQ(ReadLe16(&section[14]), 3);  // three numbered ones
}

TEST(ResourceTree, RefusesDamagedSections) {
    // The section holds one numbered type, so the root holds a single 8-byte entry at offset 16,
    // whose second word, at offset 20, is the entry's offset field.
    std::vector<uint8_t> good = BuildResourceSection({Numbered(3, 1, 0x409, {1, 2, 3})}, 0x1000, 0);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"more entries than the section holds", 14, 0x7FFF},
        {"a type entry pointing at data, not a directory", 16 + 4, 0x18},
        {"a subdirectory outside the section", 16 + 4, 0x80000000u | 0xFFFF0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // Only the entry count is a 16-bit field; the other cases overwrite a 32-bit offset.
        if (c.offset == 14)
            WriteLe16(&bad[c.offset], (uint16_t)c.value);
        else
            WriteLe32(&bad[c.offset], c.value);
        std::vector<Resource> out;
        std::string error;
        EXPECT_FALSE(ReadResourceTree(bad, 0x1000, out, error)) << c.what;
    }
    // Data addressed before the section.
    std::vector<Resource> out;
    std::string error;
    // The data addresses were laid out for 0x1000, so reading the section as if it sat at 0x2000
    // puts them before its start.
    EXPECT_FALSE(ReadResourceTree(good, 0x2000, out, error));
}

// A small program: headers, .text, .rsrc and .reloc, as the linker lays them out.
struct Program {
    std::vector<uint8_t> bytes;
    // The PE signature sits at 0x40. The optional header follows the 4-byte signature and the
    // 20-byte file header, and the section table follows the 224-byte PE32 optional header.
    static const size_t kPe = 0x40, kOptional = kPe + 24, kSections = kOptional + 224;

    explicit Program(const std::vector<uint8_t>& resources, bool relocAfter = true, const char* lastName = ".reloc") {
        // The 0x200 bytes of headers match the file alignment set below, so the first section's
        // raw data starts at 0x200.
        bytes.assign(0x200, 0);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        WriteLe32(&bytes[0x3C], kPe);
        memcpy(&bytes[kPe], "PE\0\0", 4);
        // Machine 0x14C is i386, and the section count is 2 when no section follows .rsrc.
        WriteLe16(&bytes[kPe + 4], 0x14C);
        WriteLe16(&bytes[kPe + 6], relocAfter ? 3 : 2);
        WriteLe16(&bytes[kPe + 20], 224);
        WriteLe16(&bytes[kOptional], 0x10B);
        // The section alignment is 0x1000 and the file alignment is 0x200; 16 data directories
        // follow at offset 96.
        WriteLe32(&bytes[kOptional + 32], 0x1000);
        WriteLe32(&bytes[kOptional + 36], 0x200);
        WriteLe32(&bytes[kOptional + 92], 16);
        Section(0, ".text", 0x1000, std::vector<uint8_t>(0x180, 0xCC));
        Section(1, ".rsrc", 0x2000, resources);
        // Data directory 2 is the resource table and directory 5 is the base relocation table.
        Directory(2, 0x2000, (uint32_t)resources.size());
        if (relocAfter) {
            std::vector<uint8_t> relocations(0x30, 0xAB);
            Section(2, lastName, 0x3000, relocations);
            Directory(5, 0x3000, 0x30);
        }
        // The image size is the end of the last section's page: a 0x30-byte section at 0x3000 ends
        // the image at 0x4000.
        uint32_t end = relocAfter ? 0x4000 : 0x3000;
        WriteLe32(&bytes[kOptional + 56], end);
    }
    // Fills section header index and appends its data, so sections must be added in file order,
    // because the raw offset is the buffer's current size.
    void Section(int index, const char* name, uint32_t address, const std::vector<uint8_t>& data) {
        size_t h = kSections + 40 * (size_t)index;
        memcpy(&bytes[h], name, strlen(name));
        WriteLe32(&bytes[h + 8], (uint32_t)data.size());
        WriteLe32(&bytes[h + 12], address);
        // The raw size is rounded up to 0x200: 0x180 bytes of .text take 0x200, and 0x30 bytes of
        // relocations take 0x200.
        uint32_t raw = ((uint32_t)data.size() + 0x1FF) & ~0x1FFu;
        WriteLe32(&bytes[h + 16], raw);
        WriteLe32(&bytes[h + 20], (uint32_t)bytes.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.resize(bytes.size() + raw - data.size(), 0);
    }
    void Directory(int index, uint32_t address, uint32_t size) {
        // Each data directory entry is an address and a size, 8 bytes apart.
        WriteLe32(&bytes[kOptional + 96 + 8 * index], address);
        WriteLe32(&bytes[kOptional + 96 + 8 * index + 4], size);
    }
};

TEST(PeImage, ResourcesOfAnotherSizeMoveTheRelocationsBehindThem) {
    std::vector<uint8_t> small = BuildResourceSection({Numbered(3, 1, 0x409, {1, 2, 3})}, 0x2000, 0);
    struct Case {
        size_t resourceBytes;
        uint32_t relocAddress;
        uint32_t imageSize;
    } cases[] = {
        {0x100, 0x3000, 0x4000},   // smaller, within the same page
        {0x1800, 0x4000, 0x5000},  // across a page: the relocations move up by one
        {0x2000, 0x4000, 0x5000},  // exactly two pages
    };
    for (const Case& c : cases) {
        Program program(small);
        std::vector<uint8_t> resources(c.resourceBytes, 0x5A);
        std::string error;
        ASSERT_TRUE(ReplaceResourceSection(program.bytes, resources, error)) << error;
        PeLayout layout;
        ASSERT_TRUE(ReadPeLayout(program.bytes, layout, error)) << error;
        const PeSection& rsrc = layout.sections[1];
        const PeSection& reloc = layout.sections[2];
        EXPECT_EQ(rsrc.virtualSize, c.resourceBytes);
        EXPECT_EQ(rsrc.rawSize, (c.resourceBytes + 0x1FF) & ~(size_t)0x1FF);
        EXPECT_EQ(reloc.virtualAddress, c.relocAddress);
        // In the file, the relocations' raw data must follow the new resources with no gap.
        EXPECT_EQ(reloc.rawOffset, rsrc.rawOffset + rsrc.rawSize);
        // Both data directories must follow the change: the relocation address moves, and the
        // resource size becomes the new byte count.
        EXPECT_EQ(ReadLe32(&program.bytes[Program::kOptional + 96 + 8 * 5]), c.relocAddress);
        EXPECT_EQ(ReadLe32(&program.bytes[Program::kOptional + 96 + 8 * 2 + 4]), c.resourceBytes);
        EXPECT_EQ(ReadLe32(&program.bytes[Program::kOptional + 56]), c.imageSize);
        EXPECT_EQ(program.bytes[reloc.rawOffset], 0xAB);
        EXPECT_EQ(program.bytes[rsrc.rawOffset + c.resourceBytes - 1], 0x5A);
        // The file ends exactly at the relocations' raw end, with nothing left over from the old
        // layout.
        EXPECT_EQ(program.bytes.size(), reloc.rawOffset + reloc.rawSize);
    }
}

TEST(PeImage, RefusesProgramsWhoseResourcesCannotBeReplacedSafely) {
    std::vector<uint8_t> small = BuildResourceSection({Numbered(3, 1, 0x409, {1})}, 0x2000, 0);
    std::vector<uint8_t> resources(0x1800, 1);
    std::string error;
    // A section named .data behind the resources is refused, and the error names it.
    Program data(small, true, ".data");  // code may point into it
    EXPECT_FALSE(ReplaceResourceSection(data.bytes, resources, error));
    EXPECT_NE(error.find(".data"), std::string::npos);
    Program signedProgram(small);
    // Directory 4 is the certificate table, so the program counts as signed.
    signedProgram.Directory(4, 0x800, 0x10);
    EXPECT_FALSE(ReplaceResourceSection(signedProgram.bytes, resources, error));
    Program symbols(small);
    // Offset 12 past the PE signature is the file header's pointer to the symbol table.
    WriteLe32(&symbols.bytes[Program::kPe + 12], 0x600);
    EXPECT_FALSE(ReplaceResourceSection(symbols.bytes, resources, error));
    // A stub that carries a message block behind its sections keeps it at its end.
    Program trailing(small);
    const std::string block = "***messages*** test\r\n";
    trailing.bytes.insert(trailing.bytes.end(), block.begin(), block.end());
    // Bytes after the last section are carried along and stay at the very end of the file.
    ASSERT_TRUE(ReplaceResourceSection(trailing.bytes, resources, error)) << error;
    EXPECT_EQ(std::string(trailing.bytes.end() - block.size(), trailing.bytes.end()), block);
    // With .rsrc as the last section, nothing sits behind it that would need to move.
    Program last(small, false);
    EXPECT_TRUE(ReplaceResourceSection(last.bytes, resources, error)) << error;
    // A buffer of zeros has no MZ signature and is refused.
    std::vector<uint8_t> notProgram(0x400, 0);
    EXPECT_FALSE(ReplaceResourceSection(notProgram, resources, error));
}

// The sum written out plainly, over the whole buffer at once.
uint32_t PlainChecksum(std::vector<uint8_t> data, size_t skip) {
    // Zeroes the four checksum bytes at skip, pads an odd length with one zero byte, and adds
    // 16-bit little-endian words, folding the carry back in after each addition. The original
    // length is added at the end.
    size_t length = data.size();
    for (size_t i = skip; i < skip + 4; i++) data[i] = 0;
    if (data.size() % 2) data.push_back(0);
    uint64_t sum = 0;
    for (size_t i = 0; i < data.size(); i += 2) {
        sum += ReadLe16(&data[i]);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return (uint32_t)((sum & 0xFFFF) + length);
}

TEST(PeChecksum, TheSameWhateverThePiecesTheFileComesIn) {
    // 0x101 is odd, so the last word is half padding. Pieces of 1 and 3 split words across calls,
    // and 0xD9 ends one byte into the checksum field at 0xD8.
    for (size_t size : {size_t(0x101), size_t(0x1000)}) {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; i++) data[i] = (uint8_t)(i * 131 + 7);
        uint32_t expected = PlainChecksum(data, 0xD8);
        for (size_t piece : {size_t(1), size_t(3), size_t(0xD9), size_t(0x1000)}) {
            PeChecksum sum(0xD8);
            for (size_t at = 0; at < size; at += piece) sum.Update(&data[at], std::min(piece, size - at));
            EXPECT_EQ(sum.Finish(), expected) << "size " << size << " in pieces of " << piece;
        }
    }
}

std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>>& images, const std::vector<uint8_t>& sizes) {
    // The icon file header holds a reserved word, type 1 and the image count. Each 16-byte entry
    // has width, height, planes, bit depth, byte count and offset. Offsets come from the growing
    // file, so images follow all the entries.
    std::vector<uint8_t> file(6 + 16 * images.size(), 0);
    WriteLe16(&file[2], 1);
    WriteLe16(&file[4], (uint16_t)images.size());
    for (size_t i = 0; i < images.size(); i++) {
        uint8_t* e = &file[6 + 16 * i];
        e[0] = e[1] = sizes[i];
        WriteLe16(e + 4, 1);
        WriteLe16(e + 6, 32);
        WriteLe32(e + 8, (uint32_t)images[i].size());
        WriteLe32(e + 12, (uint32_t)file.size());
        file.insert(file.end(), images[i].begin(), images[i].end());
    }
    return file;
}

// Only the signature and the IHDR length, tag and big-endian width and height are real; the rest
// is zero padding up to 64 bytes.
std::vector<uint8_t> PngImage(uint32_t width) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back((uint8_t)(width >> shift));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back((uint8_t)(width >> shift));
    png.resize(64, 0);
    return png;
}

std::vector<uint8_t> DibImage(int32_t width) {
    std::vector<uint8_t> dib(40 + 4 * width * width * 2, 0);
    WriteLe32(&dib[0], 40);
    WriteLe32(&dib[4], (uint32_t)width);
    // The height is twice the width, as icon bitmaps count the colour rows and the mask rows
    // together.
    WriteLe32(&dib[8], (uint32_t)(2 * width));
    WriteLe16(&dib[12], 1);
    WriteLe16(&dib[14], 32);
    return dib;
}

TEST(IconFile, GroupNamesEveryImageByItsResourceId) {
    std::vector<uint8_t> file = IconFile({DibImage(16), DibImage(32), PngImage(256)}, {16, 32, 0});
    IconResources icon;
    std::string error;
    ASSERT_TRUE(ReadIconFile(file, 5, icon, error)) << error;
    ASSERT_EQ(icon.images.size(), 3u);
    EXPECT_EQ(icon.images[2].width, 256);
    EXPECT_TRUE(icon.images[2].png);
    EXPECT_EQ(icon.images[1].data, DibImage(32));
    // The group directory has a 6-byte header and 14 bytes per image, with the byte count at
    // offset 8 and the resource id at offset 12. Ids count up from the 5 passed in.
    ASSERT_EQ(icon.group.size(), 6u + 3 * 14);
    for (int i = 0; i < 3; i++) {
        const uint8_t* g = &icon.group[6 + 14 * i];
        EXPECT_EQ(ReadLe16(g + 12), 5 + i);
        EXPECT_EQ(ReadLe32(g + 8), icon.images[(size_t)i].data.size());
    }
    EXPECT_EQ(icon.group[6 + 28], 0);  // 256 is written as 0
}

TEST(IconFile, RefusesWhatTheSystemCannotShow) {
    std::vector<uint8_t> outside = IconFile({DibImage(16)}, {16});
    // The first entry's offset is moved to 0xFFFF, past the end of the file.
    WriteLe32(&outside[6 + 12], 0xFFFF);
    std::vector<uint8_t> cursor = IconFile({DibImage(16)}, {16});
    cursor[2] = 2;
    std::vector<uint8_t> empty = IconFile({}, {});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"no bytes", {}},
        {"a cursor file", cursor},
        {"no images", empty},
        {"an image outside the file", outside},
        {"a PNG of 512 pixels", IconFile({PngImage(512)}, {0})},
        {"neither bitmap nor PNG", IconFile({std::vector<uint8_t>(64, 9)}, {16})},
    };
    for (const Case& c : cases) {
        IconResources icon;
        std::string error;
        EXPECT_FALSE(ReadIconFile(c.file, 1, icon, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

std::vector<uint8_t> BmpFile(int32_t width, int32_t height, uint16_t bits) {
    // A 14-byte file header, a 40-byte info header and 64 zero bytes of pixels, with the pixel
    // offset at 54.
    std::vector<uint8_t> file(14 + 40 + 64, 0);
    file[0] = 'B';
    file[1] = 'M';
    WriteLe32(&file[2], (uint32_t)file.size());
    WriteLe32(&file[10], 14 + 40);
    WriteLe32(&file[14], 40);
    WriteLe32(&file[18], (uint32_t)width);
    WriteLe32(&file[22], (uint32_t)height);
    WriteLe16(&file[26], 1);
    WriteLe16(&file[28], bits);
    return file;
}

TEST(BitmapFile, TheResourceIsTheFileWithoutItsHeader) {
    struct Case {
        std::vector<uint8_t> file;
        bool ok;
        int height;
    } cases[] = {
        {BmpFile(93, 302, 4), true, 302},
        {BmpFile(186, -604, 32), true, 604},  // stored top-down
        {BmpFile(10, 10, 3), false, 0},
        {BmpFile(0, 10, 24), false, 0},
        {std::vector<uint8_t>(40, 'B'), false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> resource;
        BitmapInfo info;
        std::string error;
        EXPECT_EQ(ReadBitmapFile(c.file, resource, info, error), c.ok) << error;
        if (!c.ok) continue;
        EXPECT_EQ(info.height, c.height);
        // The resource is the file minus its 14-byte file header.
        EXPECT_EQ(resource, std::vector<uint8_t>(c.file.begin() + 14, c.file.end()));
    }
}

TEST(VersionResource, NumbersComeFromTheStartOfTheText) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t numbers[4];
    } cases[] = {
        {"1.2.3.4", true, {1, 2, 3, 4}},      {"2.1", true, {2, 1, 0, 0}},
        {"3.0 beta", true, {3, 0, 0, 0}},     {"10.20.30.40.50", true, {10, 20, 30, 40}},
        {"1.2.", true, {1, 2, 0, 0}},         {"v1.2", false, {0, 0, 0, 0}},
        {"65536.1", false, {0, 0, 0, 0}},     {"", false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint16_t numbers[4];
        EXPECT_EQ(ParseVersionNumbers(c.text, numbers), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(std::vector<uint16_t>(numbers, numbers + 4), std::vector<uint16_t>(c.numbers, c.numbers + 4)) << c.text;
    }
}

TEST(VersionResource, EveryNodeLengthCoversItsChildren) {
    std::vector<uint8_t> v = BuildVersionResource({{"ProductName", "Caf\xC3\xA9"}, {"FileVersion", "1.2.3.4"}});
    ASSERT_GE(v.size(), 92u);
    EXPECT_EQ(ReadLe16(&v[0]), v.size());
    // 52 bytes is the fixed file information. It starts at offset 40, after the 6-byte node header
    // and the key with its terminator, padded from 38 to 40.
    EXPECT_EQ(ReadLe16(&v[2]), 52);
    EXPECT_EQ(ReadLe32(&v[40]), 0xFEEF04BDu);
    // The file version's high word pair sits 8 bytes into the fixed information; 1.2 becomes
    // 0x00010002.
    EXPECT_EQ(ReadLe32(&v[48]), 0x00010002u);  // file version 1.2
    EXPECT_EQ(ReadLe32(&v[52]), 0x00030004u);  // .3.4
    // The value "Café" in UTF-16, its length in characters with the terminator.
    const uint8_t cafe[] = {'C', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0};
    // The UTF-8 bytes C3 A9 must come out as the single UTF-16 unit 0xE9.
    auto at = std::search(v.begin(), v.end(), cafe, cafe + sizeof(cafe));
    ASSERT_NE(at, v.end());
}

TEST(ManifestLevel, ReplacesTheLevelOrAddsTheBlock) {
    const std::string plain = "<assembly>\n  <x/>\n</assembly>\n";
    const std::string withLevel =
        "<assembly><trustInfo><requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></trustInfo></assembly>";
    std::string a = plain;
    // A manifest without trustInfo gets a new block inserted before </assembly>.
    ASSERT_TRUE(SetManifestLevel(a, "requireAdministrator"));
    EXPECT_NE(a.find("<requestedExecutionLevel level=\"requireAdministrator\""), std::string::npos);
    EXPECT_LT(a.find("</trustInfo>"), a.find("</assembly>"));
    std::string b = withLevel;
    ASSERT_TRUE(SetManifestLevel(b, "highestAvailable"));
    // An existing level is replaced in place, and uiAccess and the rest of the text are kept as
    // they were.
    EXPECT_EQ(b, "<assembly><trustInfo><requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/>"
                 "</trustInfo></assembly>");
    std::string c = "not xml";
    // Text without an assembly element is refused.
    EXPECT_FALSE(SetManifestLevel(c, "asInvoker"));
}

}  // namespace
