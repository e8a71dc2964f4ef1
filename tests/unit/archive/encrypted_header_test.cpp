// Archives whose headers are encrypted: the password prompt, the key schemes, a
// wrong password and the end block with its zero tail.
#include <string.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "archive_fixture.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "pack/aes_encryptor.h"
#include "pack/encryption_setup.h"
#include "support/test_ui.h"

namespace {

class EncryptedHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTestState(); }
};

// Fills the 8 salt bytes with counter*8 + i and bumps the counter, so starting from 1 the first
// call gives bytes 8 to 15 and the next gives 16 to 23, keeping every salt different and
// repeatable.
bool CountingSalt(uint8_t* salt, void* context) {
    int& next = *(int*)context;
    for (int i = 0; i < 8; i++) salt[i] = (uint8_t)(next * 8 + i);
    next++;
    return true;
}

// Main header, comment, two files, and an end block given as header bytes (or
// the writer's own with endFlags). zeroStoredTail zeroes the file's last 7 bytes.
std::string BuildEncrypted(uint8_t version, const std::vector<uint8_t>& endHeader,
                           uint16_t endFlags = kEndReservedTail, bool zeroStoredTail = false) {
    int saltCounter = 1;
    ArchiveBytes a;
    // The signature and main header are written in plain; EncryptHeaders is called after them, so
    // only the comment, entries and end block are encrypted.
    a.writer.WriteSignature();
    MainSpec main = {};
    main.flags = kMainEncryptedHeaders | kMainEncryptVersion;
    main.encryptVersion = version;
    EXPECT_TRUE(a.writer.WriteMainHeader(main));
    a.writer.EncryptHeaders("secret", CountingSalt, &saltCounter);
    EXPECT_TRUE(a.writer.WriteComment("script", 6, false));
    a.File("a.txt", "first file");
    a.File("b.txt", "second");
    if (endHeader.empty())
        EXPECT_TRUE(a.writer.WriteEndBlock(endFlags, 0x12345678, 1));
    else
        EXPECT_TRUE(a.writer.WriteHeaderAsIs(endHeader.data(), endHeader.size()));
    if (zeroStoredTail) memset(a.bytes.Data() + a.bytes.Length() - 7, 0, 7);
    return WriteTempFile("encrypted.kez", a.bytes);
}

// Versions 29 and 36 are two key schemes; either way the comment and both entries read back, and
// the password is asked only once for all the headers.
TEST_F(EncryptedHeaderTest, RightPasswordReadsEverythingWithOnePrompt) {
    for (uint8_t version : {29, 36}) {
        SCOPED_TRACE(version);
        ResetTestState();
        g_testUi.password = "secret";
        std::string path = BuildEncrypted(version, {});
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        ASSERT_TRUE(reader.CheckArchive(false));
        EXPECT_TRUE(reader.headersEncrypted);
        EXPECT_TRUE(reader.hasComment);
        ByteBuffer comment;
        ASSERT_TRUE(ReadArchiveComment(reader, comment));
        EXPECT_EQ(std::string((const char*)comment.Data(), comment.Length()), "script");
        std::vector<std::string> names;
        while (reader.FindBlock(kBlockFile) != 0) {
            names.push_back(reader.entry.name);
            reader.SkipToNextBlock();
        }
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(reader.currentType, kBlockEnd);
        EXPECT_EQ(g_testUi.passwordAsked, 1);
        EXPECT_TRUE(g_testUi.errorLines.empty());
        EXPECT_EQ(g_session.exitCode, 0);
    }
}

// The look-ahead in CheckArchive already fails to decrypt the first header, so it closes the
// archive, marks the header broken and sets exit code 3.
TEST_F(EncryptedHeaderTest, WrongPasswordClosesTheArchive) {
    g_testUi.password = "not it";
    std::string path = BuildEncrypted(36, {});
    ArchiveReader reader;
    ASSERT_TRUE(OpenForReading(reader, path));
    reader.CheckArchive(false);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.brokenHeader);
    EXPECT_EQ(g_session.exitCode, 3);
    ASSERT_EQ(g_testUi.errorLines.size(), 1u);
    EXPECT_EQ(g_testUi.errorLines[0], "CRC failed in the encrypted file " + path + " (wrong password ?)");
}

// No password is set for this test, so the prompt is cancelled and the process ends with code 255;
// EXPECT_EXIT runs this in a separate process.
TEST_F(EncryptedHeaderTest, CancelledPromptEndsTheRun) {
    std::string path = BuildEncrypted(36, {});
    EXPECT_EXIT(
        {
            ArchiveReader reader;
            OpenForReading(reader, path);
            reader.CheckArchive(false);
        },
        ::testing::ExitedWithCode(255), "");
}

// The zero tail that excuses a failed checksum is the file's own bytes: a tool
// may zero a volume's last 7 bytes in place. Decrypted zeros are no excuse.
TEST_F(EncryptedHeaderTest, EndBlockWithStoredZeroTailPassesDespiteItsChecksum) {
    // The stored tail excuses a failed checksum only with kEndReservedTail set and only when the
    // file's own last 7 bytes are zero; zeros or noise before encryption are refused.
    const uint16_t kTwoBlocks = kEndReservedTail | kEndDataCrc | kEndVolumeNumber;
    // A 14-byte end header built by hand, with a made-up checksum and zeros in its last 7 bytes
    // before encryption.
    std::vector<uint8_t> zeroPlain = {0xEF, 0xBE, kBlockEnd, kEndReservedTail, 0, 14, 0};
    zeroPlain.resize(14, 0);
    std::vector<uint8_t> noisePlain = zeroPlain;
    std::fill(noisePlain.begin() + 7, noisePlain.end(), 5);
    struct Case {
        const char* what;
        std::vector<uint8_t> endHeader;
        uint16_t endFlags;
        bool zeroStoredTail;
        bool accepted;
    } cases[] = {
        {"stored tail zeroed in place", {}, kTwoBlocks, true, true},
        {"stored tail zeroed, no 0x0004 flag", {}, kEndDataCrc | kEndVolumeNumber, true, false},
        {"decrypted zeros, stored noise", zeroPlain, 0, false, false},
        {"decrypted noise", noisePlain, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTestState();
        g_testUi.password = "secret";
        std::string path = BuildEncrypted(36, c.endHeader, c.endFlags, c.zeroStoredTail);
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        ASSERT_TRUE(reader.CheckArchive(false));
        EXPECT_EQ(reader.FindBlock(kBlockEnd) != 0, c.accepted);
        // A refused end block closes the archive with exit code 3 and a message.
        EXPECT_EQ(reader.IsOpen(), c.accepted);
        EXPECT_EQ(g_testUi.errorLines.empty(), c.accepted);
        EXPECT_EQ(g_session.exitCode, c.accepted ? 0 : 3);
    }
}

// A wrong password gives a random header size, which mostly runs past the end of
// a small archive; a cut inside an encrypted header is the same failure.
TEST_F(EncryptedHeaderTest, HeaderRunningPastTheEndIsTheChecksumFailure) {
    // Three wrong passwords and two cuts into the last encrypted header must all end as the same
    // checksum failure with one message.
    struct Case {
        const char* password;
        size_t cut;  // bytes taken off the end
    } cases[] = {{"not it", 0}, {"wrong", 0}, {"x", 0}, {"0123456789", 0}, {"secret", 10}, {"secret", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " cut " + std::to_string(c.cut));
        ResetTestState();
        g_testUi.password = c.password;
        std::string path = BuildEncrypted(36, {});
        if (c.cut != 0) std::filesystem::resize_file(path, std::filesystem::file_size(path) - c.cut);
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        // The failure may come either in CheckArchive or later during the walk, so the walk runs
        // only while the archive stays open.
        if (reader.CheckArchive(false)) {
            while (reader.IsOpen() && reader.FindBlock(kBlockFile) != 0) reader.SkipToNextBlock();
        }
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(g_session.exitCode, 3);
        ASSERT_EQ(g_testUi.errorLines.size(), 1u);
        EXPECT_EQ(g_testUi.errorLines[0], "CRC failed in the encrypted file " + path + " (wrong password ?)");
    }
}

TEST_F(EncryptedHeaderTest, EncryptedCommentNeedsThePasswordOfTheHeaders) {
    static const uint8_t kSalt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    const std::string text = "Title=Secret installer";
    std::vector<uint8_t> packed(text.begin(), text.end());
    // Rounds up to a multiple of 16 for AES CBC: the 22-byte text becomes 32 bytes.
    packed.resize((packed.size() + 15) & ~(size_t)15, 0);
    AesEncryptor encryptor;
    // The comment data is encrypted with the same password as the headers but with its own salt,
    // which goes into the sub-block header below.
    PrepareEncryptor(&encryptor, "secret", kSalt, true);
    encryptor.EncryptCbc(packed.data(), (int)packed.size(), packed.data());
    for (bool headersEncrypted : {true, false}) {
        SCOPED_TRACE(headersEncrypted);
        ResetTestState();
        g_testUi.password = "secret";
        int saltCounter = 1;
        ArchiveBytes a;
        a.writer.WriteSignature();
        MainSpec main = {};
        main.flags = headersEncrypted ? (kMainEncryptedHeaders | kMainEncryptVersion) : 0;
        main.encryptVersion = 36;
        ASSERT_TRUE(a.writer.WriteMainHeader(main));
        if (headersEncrypted) a.writer.EncryptHeaders("secret", CountingSalt, &saltCounter);
        EntrySpec spec = StoredSpec("CMT", text);
        spec.type = kBlockSub;
        spec.flags = kEntryEncrypted;
        spec.salt = kSalt;
        spec.unpackVersion = 36;
        spec.packedSize = packed.size();
        ASSERT_TRUE(a.writer.AddEntry(spec, packed.data()));
        std::string path = WriteTempFile("enccomment.kez", a.bytes);
        ArchiveReader reader;
        ASSERT_TRUE(OpenForReading(reader, path));
        ASSERT_TRUE(reader.CheckArchive(false));
        ByteBuffer comment;
        // Without encrypted headers no password is known when the comment is read.
        EXPECT_EQ(ReadArchiveComment(reader, comment), headersEncrypted);
        if (headersEncrypted) EXPECT_EQ(std::string((const char*)comment.Data(), comment.Length()), text);
        EXPECT_EQ(g_session.exitCode, 0);
    }
}

}  // namespace
