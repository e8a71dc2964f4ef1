// Finding the archive in a file, the main header test and walking the blocks.
#include <string.h>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "archive_fixture.h"
#include "base/sfx_session.h"
#include "support/test_ui.h"

namespace {

std::vector<uint8_t> Signature() {
    std::vector<uint8_t> s(kSignatureSize);
    CopySignature(s.data());
    return s;
}


class ArchiveOpenTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTestState(); }
};

std::vector<uint8_t> Stub(size_t size) {
    std::vector<uint8_t> stub(size, 0);
    if (size >= 2) {
        stub[0] = 'M';
        stub[1] = 'Z';
    }
    return stub;
}

std::vector<uint8_t> SmallArchive(const std::string& fileName) {
    ArchiveBytes a;
    a.Start();
    a.File(fileName, "content");
    a.writer.WriteEndBlock(0, 0, 0);
    return a.Vector();
}

// Each case puts the archive behind a stub of the given length and states whether the reader's
// search accepts that offset: 524272 is the last offset accepted and 524273 the first rejected,
// while an offset of 3 is rejected and 7 is accepted.
TEST_F(ArchiveOpenTest, SignatureIsFoundOnlyInsideTheSearchWindow) {
    struct Case {
        size_t stubSize;
        bool found;
    } cases[] = {
        {0, true}, {3, false}, {7, true}, {1000, true}, {524272, true}, {524273, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stubSize);
        // The fixture's SetUp runs once per test, not once per loop pass, so each case resets the
        // shared state itself before its expectations on error lines.
        ResetTestState();
        std::vector<uint8_t> file = Stub(c.stubSize);
        std::vector<uint8_t> archive = SmallArchive("f.txt");
        file.insert(file.end(), archive.begin(), archive.end());
        std::string path = WriteTempFile("window.bin", file);
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        EXPECT_EQ(reader.CheckArchive(false), c.found);
        // A miss is silent: CheckArchive(false) that finds no signature adds no error line.
        EXPECT_TRUE(g_testUi.errorLines.empty());
        // Only a found archive has an offset, a mark and a position worth checking.
        if (!c.found) continue;
        EXPECT_EQ(reader.sfxOffset, c.stubSize);
        EXPECT_TRUE(MatchesSignature(reader.mark));
        // Byte 7 of an archive is where the main header starts (see the checksum test below), and
        // the main header here takes 13 bytes, so the reader ends at stubSize + 20, e.g. 1020 for
        // the 1000-byte stub.
        EXPECT_EQ(reader.Tell(), (int64_t)c.stubSize + 7 + 13);
        // A nonzero result means a header was read; the first block after the main header is the
        // file entry written by SmallArchive.
        ASSERT_NE(ReadNextHeader(reader), 0);
        EXPECT_EQ(reader.currentType, kBlockFile);
        EXPECT_STREQ(reader.entry.name, "f.txt");
    }
}

// Two complete archives sit in one file, the first at offset 50 and the second after zero padding;
// the search stops at the first signature, so the offset and the first entry found both belong to
// the first archive.
TEST_F(ArchiveOpenTest, FirstOfTwoSignaturesCounts) {
    std::vector<uint8_t> file = Stub(50);
    std::vector<uint8_t> first = SmallArchive("first");
    file.insert(file.end(), first.begin(), first.end());
    // Pads with zeros up to 5000 bytes, so the second signature starts well past the first
    // archive's end block.
    file.resize(5000, 0);
    std::vector<uint8_t> second = SmallArchive("second");
    file.insert(file.end(), second.begin(), second.end());
    std::string path = WriteTempFile("two.bin", file);
    ArchiveReader reader;
    ASSERT_TRUE(OpenForReading(reader, path));
    ASSERT_TRUE(reader.CheckArchive(false));
    EXPECT_EQ(reader.sfxOffset, 50u);
    ASSERT_NE(reader.FindBlock(kBlockFile), 0);
    EXPECT_STREQ(reader.entry.name, "first");
}

// Prefixes of 0, 1 and 6 bytes of the real signature are all rejected even with tolerance
// requested, and nothing is reported for them.
TEST_F(ArchiveOpenTest, FilesTooShortForASignatureAreNoArchive) {
    for (size_t size : {0, 1, 6}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> signature = Signature();
        // The cast gives the iterator a signed offset to add.
        std::vector<uint8_t> file(signature.begin(), signature.begin() + (long)size);
        std::string path = WriteTempFile("short.bin", file);
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        EXPECT_FALSE(reader.CheckArchive(true));
        EXPECT_TRUE(g_testUi.errorLines.empty());
    }
    // A signature with nothing after it.
    std::string path = WriteTempFile("sigonly.bin", Signature());
    ArchiveReader reader;
    ASSERT_TRUE(OpenForReading(reader, path));
    // The signature alone matches, but with no main header after it the check still fails.
    EXPECT_FALSE(reader.CheckArchive(true));
}

// The same damaged file is read twice: once with tolerance, where CheckArchive reports the corrupt
// header and still returns true, and once without, where it returns false after the same single
// message.
TEST_F(ArchiveOpenTest, BadMainHeaderChecksumIsReportedAndToleratedOnRequest) {
    std::vector<uint8_t> file = SmallArchive("f.txt");
    file[7] ^= 0x55;  // stored checksum of the main header
    std::string path = WriteTempFile("badmain.kez", file);
    for (bool tolerate : {true, false}) {
        SCOPED_TRACE(tolerate);
        ResetTestState();
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        EXPECT_EQ(reader.CheckArchive(tolerate), tolerate);
        ASSERT_EQ(g_testUi.errorLines.size(), 1u);
        EXPECT_EQ(g_testUi.errorLines[0], "The archive header is corrupt");
        if (tolerate) {
            // A tolerated header still lets the block walk reach the file entry behind it.
            ASSERT_NE(reader.FindBlock(kBlockFile), 0);
            EXPECT_STREQ(reader.entry.name, "f.txt");
        }
    }
    // OpenArchive does not tolerate the bad checksum: it adds the unknown-format message after the
    // corrupt-header one, so two lines are counted, and it leaves the reader closed.
    ResetTestState();
    ArchiveReader strict;
    EXPECT_FALSE(strict.OpenArchive(path.c_str(), nullptr));
    EXPECT_FALSE(strict.IsOpen());
    ASSERT_EQ(g_testUi.errorLines.size(), 2u);
    EXPECT_EQ(g_testUi.errorLines[1], "The archive is either in unknown format or damaged");
}

TEST_F(ArchiveOpenTest, OpenArchiveReportsMissingFiles) {
    ArchiveReader reader;
    // The path is built from the test temp directory and never created, so the open must fail.
    std::string path = ::testing::TempDir() + "kez_archive_does_not_exist.kez";
    EXPECT_FALSE(reader.OpenArchive(path.c_str(), nullptr));
    ASSERT_EQ(g_testUi.errorLines.size(), 1u);
    EXPECT_EQ(g_testUi.errorLines[0], "Cannot open " + path);
}

// hasComment is set either by the kMainOldComment flag in the main header or by a comment
// sub-block met before the first file entry, even when another sub-block comes first; a comment
// after the file is not looked for.
TEST_F(ArchiveOpenTest, CommentFlagComesFromHeaderOrALeadingCommentSubBlock) {
    enum Layout { kCmtFirst, kCmtAfterOtherSubBlock, kCmtAfterFile, kFlagOnly, kNone };
    struct Case {
        Layout layout;
        bool hasComment;
    } cases[] = {
        {kCmtFirst, true}, {kCmtAfterOtherSubBlock, true}, {kCmtAfterFile, false}, {kFlagOnly, true}, {kNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ResetTestState();
        ArchiveBytes a;
        if (c.layout == kFlagOnly) {
            a.writer.WriteSignature();
            MainSpec main = {};
            main.flags = kMainOldComment;
            // Raw trailing bytes follow the main header together with kMainOldComment; only the
            // flag matters to this case, so their content is not checked.
            static const uint8_t oldComment[13] = {0, 0, 0x75, 0, 0, 13, 0};
            main.trailing = oldComment;
            main.trailingSize = sizeof(oldComment);
            ASSERT_TRUE(a.writer.WriteMainHeader(main));
        } else {
            a.Start();
        }
        if (c.layout == kCmtAfterOtherSubBlock) {
            // A sub-block with another name is placed first, so the look-ahead has to step over a
            // non-comment sub-block before it reaches the comment.
            EntrySpec other = StoredSpec("XYZ", "");
            other.type = kBlockSub;
            ASSERT_TRUE(a.writer.AddEntry(other, ""));
        }
        if (c.layout == kCmtFirst || c.layout == kCmtAfterOtherSubBlock) a.writer.WriteComment("hi", 2, false);
        a.File("f.txt", "data");
        if (c.layout == kCmtAfterFile) a.writer.WriteComment("hi", 2, false);
        a.writer.WriteEndBlock(0, 0, 0);
        std::string path = WriteTempFile("cmtflag.kez", a.bytes);
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        ASSERT_TRUE(reader.CheckArchive(false));
        EXPECT_EQ(reader.hasComment, c.hasComment);
        // The look-ahead leaves the reader on the first block after the main header.
        EXPECT_EQ(reader.Tell(), FirstBlockPosition(reader));
        EXPECT_TRUE(g_testUi.errorLines.empty());
    }
}

// An encryption version of 36 is accepted and 37 is refused, and the refusal does not depend on
// the solid flag also being set.
TEST_F(ArchiveOpenTest, MainHeaderFlagsAndEncryptionVersion) {
    struct Case {
        uint16_t flags;
        uint8_t version;
        bool ok;
    } cases[] = {
        {kMainSolid, 0, true},
        {kMainEncryptVersion, 36, true},
        {kMainEncryptVersion | kMainSolid, 37, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ResetTestState();
        ArchiveBytes a;
        a.writer.WriteSignature();
        MainSpec main = {};
        main.flags = c.flags;
        main.encryptVersion = c.version;
        ASSERT_TRUE(a.writer.WriteMainHeader(main));
        a.writer.WriteEndBlock(0, 0, 0);
        std::string path = WriteTempFile("mainflags.kez", a.bytes);
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        EXPECT_EQ(reader.CheckArchive(false), c.ok);
        // solid and encryptVersion are filled in even in the refused case, so the header is parsed
        // before the version is judged.
        EXPECT_EQ(reader.solid, (c.flags & kMainSolid) != 0);
        EXPECT_EQ(reader.mainHead.encryptVersion, c.version);
        // A version too new is a warning without a message.
        EXPECT_EQ(g_session.exitCode, c.ok ? 0 : 1);
        EXPECT_TRUE(g_testUi.errorLines.empty());
    }
}

// Walks a mix of file entries, raw blocks of other types, a sub-block with its own data and an end
// block, checking that the sizes in each header lead exactly to the next one.
TEST_F(ArchiveOpenTest, BlocksAreWalkedAndFound) {
    ArchiveBytes a;
    a.Start();
    a.File("a", "AAAA");
    const uint8_t body[4] = {1, 2, 3, 4};
    std::vector<uint8_t> data(100, 0xEE);
    ASSERT_TRUE(a.writer.WriteRawBlock(kBlockStop76, 0, body, sizeof(body), nullptr, 0));
    a.File("b", "BB");
    ASSERT_TRUE(a.writer.WriteRawBlock(kBlockStop79, 0, nullptr, 0, nullptr, 0));
    // kBlockHasDataSize makes the 100 data bytes part of this block, so SkipToNextBlock has to
    // jump over them to reach the 0x7D block.
    ASSERT_TRUE(a.writer.WriteRawBlock(0x7C, kBlockHasDataSize, body, sizeof(body), data.data(), data.size()));
    ASSERT_TRUE(a.writer.WriteRawBlock(0x7D, 0, body, sizeof(body), nullptr, 0));
    EntrySpec sub = StoredSpec("XYZ", "subdata");
    sub.type = kBlockSub;
    sub.subData = (const uint8_t*)"inside";
    sub.subDataSize = 6;
    ASSERT_TRUE(a.writer.AddEntry(sub, "subdata"));
    a.File("c", "");
    a.writer.WriteEndBlock(kEndDataCrc | kEndVolumeNumber, 0x12345678, 3);
    std::string path = WriteTempFile("walk.kez", a.bytes);

    ArchiveReader reader;
    ASSERT_TRUE(OpenForReading(reader, path));
    ASSERT_TRUE(reader.CheckArchive(false));
    std::vector<uint32_t> types;
    // Each header is read and then skipped; the loop stops on the end block rather than relying on
    // ReadNextHeader to fail.
    while (ReadNextHeader(reader) != 0) {
        types.push_back(reader.currentType);
        if (reader.currentType == kBlockEnd) break;
        reader.SkipToNextBlock();
    }
    std::vector<uint32_t> expected = {0x74, 0x76, 0x74, 0x79, 0x7C, 0x7D, 0x7A, 0x74, 0x7B};
    EXPECT_EQ(types, expected);
    EXPECT_EQ(reader.endHead.dataCrc, 0x12345678u);
    EXPECT_EQ(reader.endHead.volumeNumber, 3);
    // The end block is the last block, so the next position it points to is the file length.
    EXPECT_EQ(reader.nextBlock, (int64_t)a.bytes.Length());
    // After the end block the file ends cleanly.
    reader.SkipToNextBlock();
    EXPECT_EQ(ReadNextHeader(reader), 0);
    EXPECT_TRUE(g_testUi.errorLines.empty());
    EXPECT_EQ(g_session.exitCode, 0);

    // Each FindBlock result is skipped before searching again, so every search starts past the
    // block just found.
    reader.SeekOrFail(FirstBlockPosition(reader), kSeekBegin);
    std::vector<std::string> names;
    while (reader.FindBlock(kBlockFile) != 0) {
        names.push_back(reader.entry.name);
        reader.SkipToNextBlock();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

    reader.SeekOrFail(FirstBlockPosition(reader), kSeekBegin);
    ASSERT_NE(reader.FindSubBlock("XYZ"), 0);
    // The sub-block's own data comes back in subBlock.subData, apart from its packed data
    // "subdata".
    EXPECT_EQ(std::string((const char*)reader.subBlock.subData.Data(), reader.subBlock.subData.Length()), "inside");
    EXPECT_EQ(reader.FindSubBlock("XYZ"), 0);  // stops at the end block

    reader.SeekOrFail(FirstBlockPosition(reader), kSeekBegin);
    // The main header lies before the first block position, so it cannot be found from there.
    EXPECT_EQ(reader.FindBlock(kBlockMain), 0);  // the end block ends the search
    reader.SeekOrFail(FirstBlockPosition(reader), kSeekBegin);
    EXPECT_NE(reader.FindBlock(kBlockEnd), 0);
}

}  // namespace
