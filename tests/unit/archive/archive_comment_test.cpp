// Reading the installer script from the comment sub-block.
#include <string.h>

#include <gtest/gtest.h>

#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive_fixture.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "support/test_ui.h"

namespace {

class ArchiveCommentTest : public ::testing::Test {
protected:
    // Clears the shared session and the UI stub before each test.
    void SetUp() override { ResetTestState(); }
};

// Copies the buffer's bytes as they are, so zero and high bytes compare exactly.
std::string Text(const ByteBuffer& b) { return std::string((const char*)b.Data(), b.Length()); }

// One comment layout: build writes the archive up to and including the comment; result and text
// are what ReadArchiveComment must return, and exitCode is the code it must leave recorded.
struct CommentCase {
    const char* what;
    std::function<void(ArchiveBytes&)> build;
    bool result;
    std::string text;
    int exitCode;
};

void RunCommentCase(const CommentCase& c) {
    SCOPED_TRACE(c.what);
    ResetTestState();
    ArchiveBytes a;
    c.build(a);
    // A file and an end block follow every comment form, so the comment is never the last thing in
    // the archive.
    a.File("after.txt", "x");
    a.writer.WriteEndBlock(0, 0, 0);
    std::string path = WriteTempFile("comment.kez", a.bytes);
    ArchiveReader reader;
    ASSERT_TRUE(OpenForReading(reader, path));
    ASSERT_TRUE(reader.CheckArchive(false));
    // ReadArchiveComment must leave the reader where it found it; the position is checked again at
    // the end.
    int64_t before = reader.Tell();
    ByteBuffer out;
    EXPECT_EQ(ReadArchiveComment(reader, out), c.result);
    if (c.result) EXPECT_EQ(Text(out), c.text);
    EXPECT_EQ(g_session.exitCode, c.exitCode);
    EXPECT_EQ(reader.Tell(), before);
}

EntrySpec CommentSpec(const std::string& text) {
    EntrySpec spec = StoredSpec("CMT", text);
    spec.type = kBlockSub;
    return spec;
}

TEST_F(ArchiveCommentTest, CommentForms) {
    // Seven bytes: three two-byte little-endian units for abc and a lone d byte, which the
    // expected text drops.
    static const std::string kUtf16Seven("a\0b\0c\0d", 7);
    // Five two-byte units, expected back as UTF-8; the expected literal is split after \x9F
    // because a hex escape would otherwise take the following e into it.
    static const std::string kUtf16Umlaut("G\0r\0\xFC\0\xDF\0e\0", 10);
    const CommentCase cases[] = {
        {"stored 8-bit",
         [](ArchiveBytes& a) {
             a.Start();
             // The last argument picks 8-bit (false) or UTF-16 (true) text, as the cases' names
             // show.
             a.writer.WriteComment("Title=Demo\r\nPath=x", 18, false);
         },
         true, "Title=Demo\r\nPath=x", 0},
        {"8-bit text is not converted",
         [](ArchiveBytes& a) {
             a.Start();
             a.writer.WriteComment("caf\xE9", 4, false);
         },
         true, "caf\xE9", 0},
        {"UTF-16 with an odd last byte",
         [](ArchiveBytes& a) {
             a.Start();
             a.writer.WriteComment(kUtf16Seven.data(), kUtf16Seven.size(), true);
         },
         true, "abc", 0},
#ifndef _WIN32
        {"UTF-16 beyond ASCII",
         [](ArchiveBytes& a) {
             a.Start();
             a.writer.WriteComment(kUtf16Umlaut.data(), kUtf16Umlaut.size(), true);
         },
         true, "Gr\xC3\xBC\xC3\x9F" "e", 0},
#endif
        {"the first of two comments",
         [](ArchiveBytes& a) {
             a.Start();
             a.writer.WriteComment("one", 3, false);
             a.writer.WriteComment("two", 3, false);
         },
         true, "one", 0},
        {"empty comment",
         [](ArchiveBytes& a) {
             a.Start();
             a.writer.WriteComment("", 0, false);
         },
         false, "", 0},
        {"no comment",
         [](ArchiveBytes& a) { a.Start(); },
         false, "", 0},
        {"older comment in the main header wins",
         [](ArchiveBytes& a) {
             a.writer.WriteSignature();
             MainSpec main = {};
             main.flags = kMainOldComment;
             // A main header with the old-comment flag and these trailing bytes makes the later
             // sub-block comment be ignored: the read returns false and records no code.
             static const uint8_t oldComment[13] = {0, 0, 0x75, 0, 0, 13, 0};
             main.trailing = oldComment;
             main.trailingSize = sizeof(oldComment);
             a.writer.WriteMainHeader(main);
             a.writer.WriteComment("new", 3, false);
         },
         false, "", 0},
        {"data CRC wrong",
         [](ArchiveBytes& a) {
             a.Start();
             EntrySpec spec = CommentSpec("script");
             // Only a CRC mismatch and undecodable data record code 3; a too-new version, an
             // unknown method or a missing password just return false with code 0.
             spec.crc ^= 1;
             a.writer.AddEntry(spec, "script");
         },
         false, "", 3},
        {"stated size beyond the stored data",
         [](ArchiveBytes& a) {
             a.Start();
             EntrySpec spec = CommentSpec("script");
             // The stated size is far beyond the six stored bytes, yet those six bytes are
             // returned as the comment.
             spec.unpackedSize = 0xFFFFFF00u;
             a.writer.AddEntry(spec, "script");
         },
         true, "script", 0},
        {"unpack version too new",
         [](ArchiveBytes& a) {
             a.Start();
             EntrySpec spec = CommentSpec("script");
             spec.unpackVersion = 37;
             a.writer.AddEntry(spec, "script");
         },
         false, "", 0},
        {"unknown method",
         [](ArchiveBytes& a) {
             a.Start();
             EntrySpec spec = CommentSpec("script");
             spec.method = '6';
             a.writer.AddEntry(spec, "script");
         },
         false, "", 0},
        {"encrypted without a password",
         [](ArchiveBytes& a) {
             a.Start();
             EntrySpec spec = CommentSpec("0123456789abcdef");
             spec.flags = kEntryEncrypted;
             a.writer.AddEntry(spec, "0123456789abcdef");
         },
         false, "", 0},
        {"compressed data that does not decode",
         [](ArchiveBytes& a) {
             a.Start();
             EntrySpec spec = CommentSpec("script text");
             spec.method = '3';
             spec.packedSize = 64;
             std::vector<uint8_t> junk(64);
             // A fixed byte pattern, so the decode fails the same way on every run.
             for (size_t i = 0; i < junk.size(); i++) junk[i] = (uint8_t)(i * 37 + 11);
             a.writer.AddEntry(spec, junk.data());
         },
         false, "", 3},
    };
    for (const CommentCase& c : cases) {
        RunCommentCase(c);
        // An ASSERT failure inside RunCommentCase returns only from that helper, so the loop stops
        // here rather than running later cases.
        if (HasFatalFailure()) return;
    }
}

TEST_F(ArchiveCommentTest, DamagedCommentHeaderHidesTheComment) {
    ArchiveBytes a;
    a.Start();
    // The buffer length before WriteComment is the offset where the comment block's header starts.
    size_t at = a.bytes.Length();
    a.writer.WriteComment("script", 6, false);
    a.File("after.txt", "x");
    std::vector<uint8_t> file = a.Vector();
    // Flips one bit in the header's first byte, so CheckArchive rejects that block and reports it.
    file[at] ^= 0x40;
    std::string path = WriteTempFile("badcmt.kez", file);
    ArchiveReader reader;
    ASSERT_TRUE(OpenForReading(reader, path));
    ASSERT_TRUE(reader.CheckArchive(false));
    // The damaged sub-block is renamed "CMT- ???", so no comment is found at all.
    EXPECT_FALSE(reader.hasComment);
    ASSERT_EQ(g_testUi.errorLines.size(), 1u);
    EXPECT_EQ(g_testUi.errorLines[0], "The file \"CMT- ???\" header is corrupt");
    ByteBuffer out;
    EXPECT_FALSE(ReadArchiveComment(reader, out));
}

}  // namespace
