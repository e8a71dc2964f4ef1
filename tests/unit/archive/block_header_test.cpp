// Entry headers as written and read back, names in their three forms, the fix-ups,
// the compact Unicode name form and damaged headers.
#include <string.h>

#include <functional>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "archive_fixture.h"
#include "base/sfx_session.h"
#include "support/test_ui.h"

namespace {

class BlockHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTestState(); }
};

// Reads the zero-terminated WideChar buffer as 16-bit units so it can be compared with u""
// literals.
std::u16string Wide(const WideChar* w) { return std::u16string((const char16_t*)w); }

// Writes one entry (after main header) and an end block; reads the entry back.
void RoundTrip(const EntrySpec& spec, ArchiveReader& reader, const std::string& fileName) {
    ArchiveBytes a;
    a.Start();
    // Data is written only for packed sizes below 4096; a larger size writes no data and skips
    // FinishEntry, leaving just the header from BeginEntry.
    std::vector<uint8_t> data((size_t)(spec.packedSize < 4096 ? spec.packedSize : 0), 0xAB);
    ASSERT_TRUE(a.writer.BeginEntry(spec));
    a.writer.WriteData(data.data(), data.size());
    // FinishEntry runs only once all the promised packed bytes have been written.
    if (data.size() == spec.packedSize) {
        ASSERT_TRUE(a.writer.FinishEntry(spec));
    }
    std::string path = WriteTempFile(fileName, a.bytes);
    ASSERT_TRUE(OpenForReading(reader, path));
    ASSERT_TRUE(reader.CheckArchive(false));
    // The first header after the main header is the entry just written.
    ASSERT_NE(ReadNextHeader(reader), 0);
}

// Each case changes the common spec set up in the loop below and checks the entry read back; all
// cases must read without a broken header, an error line or a nonzero exit code.
TEST_F(BlockHeaderTest, EveryHeaderFeatureSurvivesARoundTrip) {
    static const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const uint8_t kOldComment[5] = {9, 9, 9, 9, 9};
    static const WideChar kCyrillic[] = {'a', 'b', 'c', 0x0416, 'd', '.', 't', 'x', 't', 0};
    static const WideChar kEmpty[] = {0};
    struct Case {
        const char* what;
        std::function<void(EntrySpec&)> tweak;
        std::function<void(const EntryHead&)> check;
    } cases[] = {
        {"plain fields",
         [](EntrySpec& s) {
             s.hostSystem = kHostWin32;
             s.unpackVersion = 36;
             s.method = '3';
             s.attributes = 0x27;
         },
         [](const EntryHead& e) {
             EXPECT_STREQ(e.name, "name.txt");
             EXPECT_EQ(e.type, kBlockFile);
             EXPECT_EQ(e.fullPackSize, 5u);
             EXPECT_EQ(e.fullUnpSize, 5u);
             EXPECT_EQ(e.hostSystem, kHostWin32);
             EXPECT_EQ(e.fileCrc, 0xDEADBEEFu);
             EXPECT_EQ(e.unpackVersion, 36);
             EXPECT_EQ(e.method, '3');
             EXPECT_EQ(e.attributes, 0x27u);
             EXPECT_EQ(e.wideName[0], 0);
             // The date fields come from the common dosTime; DOS time keeps seconds in two-second
             // steps, so the second reads back as 2, and the creation time stays empty because no
             // extended times were given.
             EXPECT_EQ(e.modified.year, 2025);
             EXPECT_EQ(e.modified.month, 4u);
             EXPECT_EQ(e.modified.day, 12);
             EXPECT_EQ(e.modified.hour, 9);
             EXPECT_EQ(e.modified.minute, 33);
             EXPECT_EQ(e.modified.second, 2u);
             EXPECT_EQ(e.created.year, 0);
         }},
        {"64-bit sizes",
         [](EntrySpec& s) {
             s.method = '5';
             s.unpackedSize = 0x140000000ull;  // 5 GiB
         },
         [](const EntryHead& e) {
             // A size above 32 bits sets kEntryLargeSizes and is split into halves: 0x140000000
             // gives a high half of 1 and a low half of 0x40000000.
             EXPECT_TRUE(e.flags & kEntryLargeSizes);
             EXPECT_EQ(e.unpSizeHigh, 1u);
             EXPECT_EQ(e.unpSizeLow, 0x40000000u);
             EXPECT_EQ(e.fullUnpSize, 0x140000000ull);
             EXPECT_EQ(e.fullPackSize, 5u);
         }},
        {"high halves written for small sizes",
         [](EntrySpec& s) { s.largeSizes = true; },
         [](const EntryHead& e) {
             EXPECT_TRUE(e.flags & kEntryLargeSizes);
             EXPECT_EQ(e.fullUnpSize, 5u);
             EXPECT_STREQ(e.name, "name.txt");
         }},
        {"unknown size",
         [](EntrySpec& s) { s.unknownSize = true; },
         [](const EntryHead& e) {
             // An unknown size is stored as a high half of 0x7FFFFFFF without kEntryLargeSizes,
             // and fullUnpSize still joins both halves into 0x7FFFFFFF00000000.
             EXPECT_FALSE(e.flags & kEntryLargeSizes);
             EXPECT_EQ(e.unpSizeHigh, 0x7FFFFFFFu);
             EXPECT_EQ(e.unpSizeLow, 0u);
             EXPECT_EQ(e.fullUnpSize, 0x7FFFFFFF00000000ull);
         }},
        {"folder",
         [](EntrySpec& s) {
             s.directory = true;
             s.attributes = 0x10;
             s.packedSize = s.unpackedSize = 0;
         },
         [](const EntryHead& e) {
             EXPECT_TRUE(IsDirectory(e));
             EXPECT_EQ(e.attributes, 0x10u);
         }},
        {"unix host keeps its attributes until converted",
         [](EntrySpec& s) {
             // Unix attributes come back raw here; ConvertHostAttributes, tested in EntryFixups,
             // is what maps them.
             s.hostSystem = kHostUnix;
             s.attributes = 0x81A4;
         },
         [](const EntryHead& e) { EXPECT_EQ(e.attributes, 0x81A4u); }},
        {"host 6 gets plain attributes at once",
         [](EntrySpec& s) {
             // For host 6 the reader replaces the attributes at once, so 0x81A4 reads back as
             // 0x20.
             s.hostSystem = 6;
             s.attributes = 0x81A4;
         },
         [](const EntryHead& e) { EXPECT_EQ(e.attributes, 0x20u); }},
        {"separators",
         [](EntrySpec& s) { s.name = "dir/sub\\file.txt"; },
         [](const EntryHead& e) { EXPECT_STREQ(e.name, "dir\\sub\\file.txt"); }},
        {"UTF-8 name",
         [](EntrySpec& s) {
             s.nameForm = kNameUtf8;
             s.name = "gr\xC3\xBC\xC3\x9F" "e/\xD0\x96.txt";
         },
         [](const EntryHead& e) {
             EXPECT_TRUE(e.flags & kEntryUnicodeName);
             // The UTF-8 name sets the Unicode flag, and the wide form gets the same separator
             // change as the narrow one.
             EXPECT_EQ(Wide(e.wideName), u"gr\u00fc\u00dfe\\\u0416.txt");
#ifndef _WIN32
             // The narrow name is in code page 437: no place there for the Cyrillic letter.
             EXPECT_STREQ(e.name, "gr\x81\xE1" "e\\?.txt");
#endif
         }},
        {"narrow name with the compact Unicode form",
         [](EntrySpec& s) {
             s.nameForm = kNameNarrowWithUnicode;
             s.name = "abc_d.txt";
             s.wideName = kCyrillic;
         },
         [](const EntryHead& e) {
             EXPECT_TRUE(e.flags & kEntryUnicodeName);
             EXPECT_STREQ(e.name, "abc_d.txt");
             // The compact form rebuilds the wide name from the narrow one, so the '_' in the
             // narrow name comes back as the non-ASCII unit from kCyrillic.
             EXPECT_EQ(Wide(e.wideName), u"abc\u0416d.txt");
         }},
        {"an empty Unicode form clears the flag",
         [](EntrySpec& s) {
             s.nameForm = kNameNarrowWithUnicode;
             s.wideName = kEmpty;
         },
         [](const EntryHead& e) {
             EXPECT_FALSE(e.flags & kEntryUnicodeName);
             EXPECT_STREQ(e.name, "name.txt");
         }},
        {"extended times",
         [](EntrySpec& s) {
             // The modified time comes back with its second raised from 2 to 3 and its sub-second
             // value of 1234567 intact; created and accessed carry their own DOS times, and
             // archived, not given, stays at year 0.
             s.times[kTimeModified] = {true, 0, true, 1234567};
             s.times[kTimeCreated] = {true, 0x3A210000, false, 0};      // 2009-01-01 00:00:00
             s.times[kTimeAccessed] = {true, 0x5A8C4C21, false, 0x120000};  // one stored byte
         },
         [](const EntryHead& e) {
             EXPECT_TRUE(e.flags & kEntryExtTime);
             EXPECT_EQ(e.modified.second, 3u);  // odd second restored
             EXPECT_EQ(e.modified.subsecond, 1234567);
             EXPECT_EQ(e.created.year, 2009);
             EXPECT_EQ(e.created.month, 1u);
             EXPECT_EQ(e.created.subsecond, 0);
             EXPECT_EQ(e.accessed.year, 2025);
             EXPECT_EQ(e.accessed.subsecond, 0x120000);
             EXPECT_EQ(e.archived.year, 0);
         }},
        {"salt",
         [](EntrySpec& s) {
             s.salt = kSalt;
             // The writer adds kEntrySalt itself when a salt is given; kEntryEncrypted is set by
             // hand here.
             s.flags = kEntryEncrypted;
         },
         [](const EntryHead& e) {
             EXPECT_TRUE(e.flags & kEntrySalt);
             EXPECT_TRUE(e.flags & kEntryEncrypted);
             EXPECT_EQ(memcmp(e.salt, kSalt, 8), 0);
         }},
        {"salt and times together",
         [](EntrySpec& s) {
             s.salt = kSalt;
             // With both a salt and extended times, each must be read from its own place after the
             // name.
             s.times[kTimeModified] = {true, 0, false, 500};
         },
         [](const EntryHead& e) {
             EXPECT_EQ(memcmp(e.salt, kSalt, 8), 0);
             EXPECT_EQ(e.modified.subsecond, 500);
         }},
        {"flags carried as written",
         [](EntrySpec& s) { s.flags = kEntryFromPrevious | kEntryToNext | kEntrySolid | kEntryOldVersion; },
         [](const EntryHead& e) {
             EXPECT_EQ(e.flags, kEntryFromPrevious | kEntryToNext | kEntrySolid | kEntryOldVersion);
         }},
        {"older entry comment outside the checksum",
         [](EntrySpec& s) {
             s.flags = kEntryOldComment;
             s.trailing = kOldComment;
             s.trailingSize = sizeof(kOldComment);
         },
         [](const EntryHead& e) {
             EXPECT_STREQ(e.name, "name.txt");
             // The trailing comment bytes count in headSize but lie outside the checksum: 32 fixed
             // bytes, 8 for "name.txt" and 5 trailing give 45.
             EXPECT_EQ(e.headSize, 32 + 8 + 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTestState();
        // Common spec: a stored 5-byte file named name.txt with a fixed CRC, DOS time and plain
        // attributes, which each case then changes.
        EntrySpec spec;
        InitEntrySpec(spec);
        spec.name = "name.txt";
        spec.packedSize = spec.unpackedSize = 5;
        spec.crc = 0xDEADBEEF;
        spec.dosTime = 0x5A8C4C21;
        spec.attributes = 0x20;
        c.tweak(spec);
        ArchiveReader reader;
        RoundTrip(spec, reader, "roundtrip.kez");
        // An ASSERT that fails inside RoundTrip returns only from the helper, so the test checks
        // for the fatal failure here and stops.
        if (HasFatalFailure()) return;
        EXPECT_EQ(reader.currentType, kBlockFile);
        c.check(reader.entry);
        EXPECT_FALSE(reader.brokenHeader);
        EXPECT_TRUE(g_testUi.errorLines.empty());
        EXPECT_EQ(g_session.exitCode, 0);
    }
}

TEST_F(BlockHeaderTest, SubBlockDataAndSaltRoundTrip) {
    static const uint8_t kSalt[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EntrySpec spec;
    InitEntrySpec(spec);
    spec.type = kBlockSub;
    spec.name = "STM";
    spec.subData = (const uint8_t*)":stream";
    spec.subDataSize = 7;
    spec.salt = kSalt;
    ArchiveReader reader;
    RoundTrip(spec, reader, "subblock.kez");
    if (HasFatalFailure()) return;
    EXPECT_EQ(reader.currentType, kBlockSub);
    EXPECT_STREQ(reader.subBlock.name, "STM");
    ASSERT_EQ(reader.subBlock.subData.Length(), 7u);
    EXPECT_EQ(memcmp(reader.subBlock.subData.Data(), ":stream", 7), 0);
    EXPECT_EQ(memcmp(reader.subBlock.salt, kSalt, 8), 0);
    // For a sub-block the checksum the reader computed over the header equals the one stored in
    // it.
    EXPECT_EQ(reader.headerChecksum, reader.subBlock.headCrc);
}

// A 5000-character name is cut to 1023 characters, the header is marked broken with exit code 1
// and one message, and the sizes in the header still lead to the next entry.
TEST_F(BlockHeaderTest, OverlongNameIsCutAndTheEntryReported) {
    std::string longName(5000, 'n');
    ArchiveBytes a;
    a.Start();
    a.File(longName, "x");
    a.File("next", "y");
    std::string path = WriteTempFile("longname.kez", a.bytes);
    ArchiveReader reader;
    ASSERT_TRUE(OpenForReading(reader, path));
    ASSERT_TRUE(reader.CheckArchive(false));
    g_testUi.errorLines.clear();  // the look-ahead of the check met the entry already
    ASSERT_NE(ReadNextHeader(reader), 0);
    EXPECT_EQ(strlen(reader.entry.name), 1023u);
    EXPECT_TRUE(reader.brokenHeader);
    EXPECT_EQ(g_session.exitCode, 1);
    ASSERT_EQ(g_testUi.errorLines.size(), 1u);
    // Only the start of the message is compared, since the cut name in it is very long.
    EXPECT_EQ(g_testUi.errorLines[0].substr(0, 14), "The file \"nnnn");
    // The next block is still found from the sizes.
    reader.SkipToNextBlock();
    ASSERT_NE(ReadNextHeader(reader), 0);
    EXPECT_STREQ(reader.entry.name, "next");
}

// Each case damages the first entry after the main header in one way and gives whether
// ReadNextHeader still returns it, the exit code and the single message expected.
TEST_F(BlockHeaderTest, DamagedHeadersAreReportedWithTheirCodes) {
    enum Damage { kEntryChecksum, kSubBlockChecksum, kHeaderTooSmall, kCutInHeader, kCutInData, kHugePackedSize };
    struct Case {
        Damage damage;
        bool headerReturned;
        int exitCode;
        const char* message;
    } cases[] = {
        {kEntryChecksum, true, 1, "The file \"f.txt\" header is corrupt"},
        {kSubBlockChecksum, true, 1, "The file \"SUB- ???\" header is corrupt"},
        {kHeaderTooSmall, false, 3, "The file \"???\" header is corrupt"},
        {kCutInHeader, false, 1, "Unexpected end of archive"},
        {kCutInData, true, 1, "Unexpected end of archive"},
        {kHugePackedSize, false, 3, "The file \"???\" header is corrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        ResetTestState();
        ArchiveBytes a;
        a.Start();
        // The entry header starts where the main header ends.
        size_t entryAt = a.bytes.Length();
        if (c.damage == kSubBlockChecksum) {
            EntrySpec sub = StoredSpec("SUB", "");
            sub.type = kBlockSub;
            ASSERT_TRUE(a.writer.AddEntry(sub, ""));
        } else if (c.damage == kHugePackedSize) {
            EntrySpec big = StoredSpec("f.txt", "");
            // A packed size near 2^64 points far past the end of the file; only the header is
            // written.
            big.packedSize = 0xFFFFFFFFFFFFFF00ull;
            big.unpackedSize = 1;
            ASSERT_TRUE(a.writer.BeginEntry(big));
        } else {
            a.File("f.txt", "0123456789");
        }
        std::vector<uint8_t> file = a.Vector();
        switch (c.damage) {
            case kEntryChecksum:
            // The entry's first byte is part of its stored checksum, as byte 7 is for the main
            // header, so flipping one bit there breaks the checksum.
            case kSubBlockChecksum: file[entryAt] ^= 1; break;
            // Bytes 5 and 6 hold the header size, as in the end header built in the encrypted
            // test, and 6 is smaller than any entry header.
            case kHeaderTooSmall: file[entryAt + 5] = 6; file[entryAt + 6] = 0; break;
            // Cuts the file 20 bytes into the entry header.
            case kCutInHeader: file.resize(entryAt + 20); break;
            // Cuts 3 bytes off the file's end, from the entry's data, so the header is whole but
            // no block follows.
            case kCutInData: file.resize(file.size() - 3); break;
            case kHugePackedSize: break;
        }
        std::string path = WriteTempFile("damaged.kez", file);
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        // The check runs with tolerance so that it passes; its look-ahead may already have met the
        // damage, so the messages and state are cleared before the read under test.
        ASSERT_TRUE(reader.CheckArchive(true));
        g_testUi.errorLines.clear();
        ResetTestState();
        int size = ReadNextHeader(reader);
        if (c.damage == kCutInData) {  // the entry is fine, the block after it is missing
            ASSERT_NE(size, 0);
            reader.SkipToNextBlock();
            size = ReadNextHeader(reader);
            EXPECT_EQ(size, 0);
        } else {
            EXPECT_EQ(size != 0, c.headerReturned);
        }
        EXPECT_EQ(g_session.exitCode, c.exitCode);
        ASSERT_EQ(g_testUi.errorLines.size(), 1u);
        EXPECT_EQ(g_testUi.errorLines[0], c.message);
    }
}

// ApplyEntryFixups sets the folder flag and, for host 6, the attributes, and turns each '/' into
// '\\' in both name forms; ConvertHostAttributes then maps attributes from the other hosts, so
// each case checks the attributes after each step.
TEST_F(BlockHeaderTest, EntryFixups) {
    struct Case {
        const char* what;
        uint8_t host;
        uint8_t version;
        uint16_t flags;
        uint32_t attributes;
        bool directory;
        uint32_t attributesAfter;
        uint32_t attributesConverted;  // after ConvertHostAttributes
    } cases[] = {
        {"old folder by attribute", kHostMsDos, 15, 0, 0x10, true, 0x10, 0x10},
        {"attribute alone is no folder from version 20", kHostWin32, 20, 0, 0x10, false, 0x10, 0x10},
        {"win32 keeps attributes", kHostWin32, 29, 0, 0x27, false, 0x27, 0x27},
        {"unix converted on request", kHostUnix, 29, 0, 0x81A4, false, 0x81A4, 0x20},
        {"unix folder", kHostUnix, 29, kEntryDirectory, 0x41ED, true, 0x41ED, 0x10},
        {"host 5 kept by the fix-ups", kHostBeOs, 29, 0, 0x27, false, 0x27, 0x20},
        {"host 6 plain at once", 6, 29, 0, 0x27, false, 0x20, 0x20},
        {"host 6 folder", 6, 29, kEntryDirectory, 0x27, true, 0x10, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveReader reader;
        EntryHead& e = reader.entry;
        ClearEntryHead(e);
        e.hostSystem = c.host;
        e.unpackVersion = c.version;
        e.flags = c.flags;
        e.attributes = c.attributes;
        // Mixed separators and a trailing slash all have to become backslashes.
        strcpy(e.name, "a/b\\c/");
        e.wideName[0] = 'x';
        e.wideName[1] = '/';
        e.wideName[2] = 0;
        ApplyEntryFixups(e);
        EXPECT_EQ(IsDirectory(e), c.directory);
        EXPECT_EQ(e.attributes, c.attributesAfter);
        EXPECT_STREQ(e.name, "a\\b\\c\\");
        EXPECT_EQ(e.wideName[1], '\\');
        ConvertHostAttributes(reader);
        EXPECT_EQ(e.attributes, c.attributesConverted);
    }
}

TEST_F(BlockHeaderTest, VolumeLabels) {
    EntryHead e;
    ClearEntryHead(e);
    e.attributes = 0x08;
    // Attribute 0x08 makes a volume label on hosts 0, 1 and 2 but not on Unix; without that
    // attribute no host makes one.
    for (uint8_t host : {0, 1, 2}) {
        e.hostSystem = host;
        EXPECT_TRUE(IsVolumeLabel(e));
    }
    e.hostSystem = kHostUnix;
    EXPECT_FALSE(IsVolumeLabel(e));
    e.hostSystem = kHostWin32;
    e.attributes = 0x20;
    EXPECT_FALSE(IsVolumeLabel(e));
}

// Each case decodes a compact name into a buffer of the given capacity; the result always ends in
// a zero within the capacity, e.g. capacity 4 keeps "abc" and capacity 3 keeps "ab", and input
// that stops early gives an empty name.
TEST_F(BlockHeaderTest, DecodeUnicodeNameOperationsAndCapacity) {
    struct Case {
        const char* what;
        const char* narrow;
        std::vector<uint8_t> encoded;
        size_t capacity;
        std::u16string expected;
    } cases[] = {
        {"single bytes", "", {0x00, 0x00, 'a', 'b', 'c', 'd'}, 16, u"abcd"},
        {"high byte", "", {0x04, 0x50, 0x16, 0x17}, 16, u"\u0416\u0417"},
        {"full units", "", {0x00, 0x80, 0x34, 0x12}, 16, u"\u1234"},
        {"copied run", "hello", {0x00, 0xC0, 0x03}, 16, u"hello"},
        {"corrected run", "ABC", {0x04, 0xC0, 0x81, 0x10}, 16, u"\u0451\u0452\u0453"},
        {"mixed group", "___xyz", {0x04, 0x1B, 'a', 0x16, 0x34, 0x12, 0x01}, 16, u"a\u0416\u1234xyz"},
        {"run longer than the room", "abcdefgh", {0x00, 0xC0, 0x05}, 4, u"abc"},
        {"run exactly filling the room", "abcdefgh", {0x00, 0xC0, 0x05}, 8, u"abcdefg"},
        {"single bytes past the room", "", {0x00, 0x00, 'a', 'b', 'c', 'd'}, 3, u"ab"},
        {"no bytes", "", {}, 16, u""},
        {"only the high byte", "", {0x04}, 16, u""},
        {"unit cut off", "", {0x00, 0x80, 0x34}, 16, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char narrow[64] = {0};
        strcpy(narrow, c.narrow);
        WideChar out[64];
        // The 0xFFFF fill shows which units the decoder wrote, including the one just past the
        // capacity.
        for (WideChar& w : out) w = 0xFFFF;
        DecodeUnicodeName(narrow, c.encoded.data(), c.encoded.size(), out, c.capacity);
        EXPECT_EQ(Wide(out), c.expected);
        EXPECT_EQ(out[c.capacity], 0xFFFF);  // nothing written past the capacity
    }
}

// Each name is encoded against a narrow form that keeps ASCII and puts '_' for everything else,
// then decoded back; the result must be exact, and the encoding must take fewer than two bytes per
// unit plus two.
TEST_F(BlockHeaderTest, EncodedNamesDecodeBackToTheWideName) {
    const std::u16string names[] = {
        u"plain.txt", u"\u0416\u0417\u0418.doc", u"mix\u00e9d\u4e2d\u6587-name.txt",
        u"long-ascii-run-that-is-longer-than-anything-else-and-goes-on-and-on-and-on-and-on-and-on-"
        u"and-on-and-on-and-on-and-on-and-on-and-on-and-on.txt",
    };
    for (const std::u16string& name : names) {
        std::string narrow;
        for (char16_t u : name) narrow += u < 0x80 ? (char)u : '_';
        ByteBuffer encoded;
        EncodeUnicodeName(narrow.c_str(), (const WideChar*)name.c_str(), encoded);
        // The narrow name is padded with zeros up to the 1024 units of capacity given to the
        // decoder.
        std::vector<char> padded(1024, 0);
        memcpy(padded.data(), narrow.data(), narrow.size());
        WideChar out[1024];
        DecodeUnicodeName(padded.data(), encoded.Data(), encoded.Length(), out, 1024);
        EXPECT_EQ(Wide(out), name);
        EXPECT_LT(encoded.Length(), name.size() * 2 + 2);
    }
}

}  // namespace
