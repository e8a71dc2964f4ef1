// Encrypted archives written with the writer's encryption and read back through the
// extraction driver: entry data stored and compressed under both key schemes,
// encrypted headers, wrong passwords and the cancelled prompt.
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/extract_driver.h"
#include "app/forget_password.h"
#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "crypt/password_key.h"
#include "pack/aes_encryptor.h"
#include "pack/archive_writer.h"
#include "pack/encryption_setup.h"
#include "pack/entry_encryptor.h"
#include "pack/lz_encoder.h"
#include "support/file_contents.h"
#include "support/test_ui.h"
#include "unpack/unpack_io.h"

namespace fs = std::filesystem;

namespace {

// Forty characters with a salt are long enough for the two key schemes to give different keys.
const char kPassword[] = "a password of forty characters, salted!!";

// One file to store: its name in the archive and its exact content.
struct Item {
    std::string name;
    std::string content;
};

// Text that compresses, a size that is no multiple of 16, an empty file, and more
// than one read of the data stream (copyStored reads 64 KiB, the decoder 32 KiB).
std::vector<Item> SampleItems() {
    std::string large;
    for (int i = 0; large.size() < 150000; i++) large += "line " + std::to_string(i * 7919 % 1000) + " of the file\n";
    return {{"readme.txt", "Installed by an encrypted installer.\n"}, {"empty.bin", ""}, {"large.txt", large}};
}

// version is the encryption version written to the main header and each entry (29 or 36 below);
// password serves the entries and, when asked for, the headers.
struct Layout {
    bool compressed;
    uint8_t version;
    bool encryptHeaders;
    std::string password;
};

// The LZ encoder's output goes through the entry's encryptor.
struct EncryptingSink : LzSink {
    // Not owned; it points at the encryptor of the entry being written and must outlive the
    // encoder's writes for that entry.
    EntryEncryptor* encryptor;
    void write(const uint8_t* data, size_t size) override { encryptor->Write(data, size); }
};

// Writes the signature, the main header, each entry through its own EntryEncryptor, then the end
// block. The writer lives in its own scope, so it is destroyed before the bytes are copied out.
std::vector<uint8_t> BuildArchive(const Layout& layout, const std::vector<Item>& items) {
    ByteBuffer bytes;
    {
        ArchiveWriter writer(&bytes);
        writer.WriteSignature();
        MainSpec main = {};
        main.flags = kMainEncryptVersion | (layout.encryptHeaders ? kMainEncryptedHeaders : 0);
        main.encryptVersion = layout.version;
        EXPECT_TRUE(writer.WriteMainHeader(main));
        // Called only after the main header, whose flags announce encrypted headers.
        if (layout.encryptHeaders) writer.EncryptHeaders(layout.password.c_str());
        LzEncoder encoder(3);
        for (const Item& item : items) {
            EntrySpec spec;
            InitEntrySpec(spec);
            spec.name = item.name.c_str();
            spec.unpackedSize = item.content.size();
            // The CRC is of the plain content, so a wrong password shows up as a CRC failure on
            // extraction.
            spec.crc = Crc32Of(item.content.data(), item.content.size());
            spec.dosTime = 0x5A8C4C21;
            spec.attributes = 0x20;
            EntryEncryptor encryptor(writer);
            // Start must also set the entry's unpack version to the encryption version, as checked
            // next.
            EXPECT_TRUE(encryptor.Start(layout.password.c_str(), layout.version, spec));
            EXPECT_EQ(spec.unpackVersion, layout.version);
            if (layout.compressed) spec.method = '3';
            // A provisional size for BeginEntry; the size actually written comes from Finish and
            // is passed to FinishEntry.
            spec.packedSize = EntryEncryptor::PaddedSize(item.content.size());
            EXPECT_TRUE(writer.BeginEntry(spec));
            if (layout.compressed) {
                EncryptingSink sink;
                sink.encryptor = &encryptor;
                encoder.beginEntry(false, &sink);
                encoder.write((const uint8_t*)item.content.data(), item.content.size());
                encoder.endEntry();
            } else {
                encryptor.Write(item.content.data(), item.content.size());
            }
            // Finish returns the packed size, which is always a multiple of 16, as the next check
            // requires.
            spec.packedSize = encryptor.Finish();
            EXPECT_EQ(spec.packedSize % 16, 0u);
            EXPECT_TRUE(writer.FinishEntry(spec));
        }
        EXPECT_TRUE(writer.WriteEndBlock(kEndReservedTail, 0, 0));
    }
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Length());
}

class EncryptedExtractTest : public ::testing::Test {
protected:
    // Resets the shared test and session state, builds the CRC table and empties the key cache.
    // Each test then gets its own directory named from the process id and test name.
    void SetUp() override {
        ResetTestState();
        ResetUiCheck();
        BuildCrcTable();
        ClearKeyCache();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(::testing::TempDir()) /
                ("kez_enc_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "out");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string ArchivePath() const { return (root_ / "test.kez").string(); }
    fs::path Out() const { return root_ / "out"; }

    void Write(const std::vector<uint8_t>& bytes) { WriteWholeFile(ArchivePath(), bytes.data(), bytes.size()); }

    // Extracts the archive into out/ as kez x does; the number of entries tried.
    int Extract(const std::string& password = "") {
        ExtractOptions options;
        snprintf(options.archiveName, sizeof(options.archiveName), "%s", ArchivePath().c_str());
        // The destination ends with a path separator.
        std::string destination = Out().string() + (char)fs::path::preferred_separator;
        snprintf(options.destination, sizeof(options.destination), "%s", destination.c_str());
        // An empty password here leaves the password to the test UI's prompt.
        snprintf(options.password, sizeof(options.password), "%s", password.c_str());
        ExtractContext* context = new ExtractContext();
        context->io.commandLetter = 'X';
        ExtractFromArchive(*context, options, options.archiveName);
        // The count is read before the context is deleted.
        int count = context->extractedCount;
        delete context;
        return count;
    }

    std::vector<std::string> OutputFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Out())) names.push_back(e.path().filename().string());
        // Sorted so that comparisons do not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string ReadOutput(const std::string& name) const { return ReadWholeFile((Out() / name).string()); }

    fs::path root_;
};

TEST_F(EncryptedExtractTest, RoundTripsWithOnePrompt) {
    const std::vector<Item> items = SampleItems();
    // Eight archives per test: stored or compressed, both versions, headers plain or encrypted.
    for (bool compressed : {false, true})
        for (uint8_t version : {29, 36})
            for (bool headers : {false, true}) {
                SCOPED_TRACE(testing::Message() << "compressed " << compressed << " version " << (int)version
                                                << " headers " << headers);
                // Each combination starts from clean state and an empty out/ directory.
                ResetTestState();
                fs::remove_all(Out());
                fs::create_directories(Out());
                Write(BuildArchive({compressed, version, headers, kPassword}, items));
                g_testUi.password = kPassword;
                EXPECT_EQ(Extract(), (int)items.size());
                // One prompt serves the headers and every entry of the archive.
                EXPECT_EQ(g_testUi.passwordAsked, 1);
                EXPECT_TRUE(g_testUi.errorLines.empty()) << g_testUi.errorLines[0];
                EXPECT_EQ(g_session.exitCode, kExitSuccess);
                for (const Item& item : items) EXPECT_EQ(ReadOutput(item.name), item.content) << item.name;
            }
}

TEST_F(EncryptedExtractTest, KeySchemeOfTheVersionIsUsed) {
    // Written under the older scheme but labelled 36: with a long password the
    // reader's key differs, so the entry must fail rather than pass by accident.
    std::vector<uint8_t> bytes = BuildArchive({false, 29, false, kPassword}, {{"a.txt", "some text"}});
    const size_t kEntryAt = 7 + 14;  // after the signature and the main header
    // The byte at offset 24 of the entry header holds the version; it must read 29 before it is
    // changed.
    ASSERT_EQ(bytes[kEntryAt + 24], 29);
    bytes[kEntryAt + 24] = 36;
    // The header checksum covers the version byte: seal it again.
    uint16_t headSize = (uint16_t)(bytes[kEntryAt + 5] | (bytes[kEntryAt + 6] << 8));
    uint16_t crc = HeaderChecksum(bytes.data() + kEntryAt, headSize);
    bytes[kEntryAt] = (uint8_t)crc;
    bytes[kEntryAt + 1] = (uint8_t)(crc >> 8);
    Write(bytes);
    Extract(kPassword);
    EXPECT_EQ(g_session.exitCode, kExitDamaged);
    EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(EncryptedExtractTest, WrongPasswordForEntriesLeavesNoFile) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        ResetTestState();
        // The second entry is the large text, so the compressed case spans several reads of the
        // data stream.
        Write(BuildArchive({compressed, 36, false, kPassword}, {{"a.txt", "first file"}, {"b.txt", SampleItems()[2].content}}));
        Extract("not the password");
        EXPECT_EQ(g_session.exitCode, kExitDamaged);
        // One error line per entry: a failed entry does not stop the following one.
        EXPECT_EQ(g_testUi.errorLines,
                  (std::vector<std::string>{"CRC failed in the encrypted file a.txt (wrong password ?)",
                                            "CRC failed in the encrypted file b.txt (wrong password ?)"}));
        // A failed entry leaves no partial file in out/.
        EXPECT_TRUE(OutputFiles().empty());
    }
}

TEST_F(EncryptedExtractTest, WrongPasswordForHeadersFailsTheArchive) {
    Write(BuildArchive({true, 36, true, kPassword}, SampleItems()));
    g_testUi.password = "not the password";
    // With the headers unreadable nothing is extracted, and the single error names the archive
    // path.
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(g_session.exitCode, kExitDamaged);
    EXPECT_EQ(g_testUi.passwordAsked, 1);
    ASSERT_EQ(g_testUi.errorLines.size(), 1u);
    EXPECT_EQ(g_testUi.errorLines[0], "CRC failed in the encrypted file " + ArchivePath() + " (wrong password ?)");
    EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(EncryptedExtractTest, CancelledPromptForAnEntryStopsTheArchive) {
    // Cancel stops the run as a user break; an empty password confirmed with OK
    // stops the archive without touching the exit code.
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled);
        ResetTestState();
        // Chooses whether the test UI's prompt acts as Cancel or as OK with an empty password.
        g_testUi.cancelStopsRun = cancelled;
        Write(BuildArchive({false, 36, false, kPassword}, {{"a.txt", "first"}, {"b.txt", "second"}}));
        Extract();
        EXPECT_EQ(g_testUi.passwordAsked, 1);
        EXPECT_EQ(g_testUi.errorLines, (std::vector<std::string>{"Wrong password for a.txt"}));
        // Only a.txt is prompted for and named, yet the error count reaches 2.
        EXPECT_EQ(g_session.errorCount, 2);
        EXPECT_EQ(g_session.exitCode, cancelled ? kExitUserBreak : kExitSuccess);
        EXPECT_TRUE(OutputFiles().empty());
    }
}

TEST_F(EncryptedExtractTest, CancelledPromptForHeadersEndsTheRun) {
    Write(BuildArchive({false, 36, true, kPassword}, {{"a.txt", "first"}}));
    // The header prompt ends the whole process with the user-break code, so the extraction runs
    // inside a death-test child.
    EXPECT_EXIT(Extract(), ::testing::ExitedWithCode(kExitUserBreak), "");
}

// The encryptor against one AES pass over the padded whole: pieces of any size
// give the same bytes, and the packed size is the padded size.
TEST(EntryEncryptorTest, PiecesEncryptLikeTheWhole) {
    // A fixed salt, supplied through the callback below in place of random bytes, makes the
    // expected ciphertext reproducible.
    static const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string data;
    for (int i = 0; i < 5000; i++) data += (char)(i * 31 + 7);
    // Pieces of 1, 7 and 33 leave partial blocks between writes, which the encryptor must carry
    // into the next write.
    for (size_t piece : {1, 7, 16, 33, 4096, 5000}) {
        SCOPED_TRACE(piece);
        ByteBuffer bytes;
        ArchiveWriter writer(&bytes);
        EntrySpec spec;
        InitEntrySpec(spec);
        EntryEncryptor encryptor(writer);
        // The callback replaces the salt source; its void* argument is given as nullptr.
        ASSERT_TRUE(encryptor.Start(
            "pw", 36, spec,
            [](uint8_t* salt, void*) {
                memcpy(salt, kSalt, 8);
                return true;
            },
            nullptr));
        EXPECT_EQ(spec.flags & kEntryEncrypted, kEntryEncrypted);
        EXPECT_EQ(memcmp(spec.salt, kSalt, 8), 0);
        for (size_t at = 0; at < data.size(); at += piece)
            encryptor.Write(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(encryptor.Finish(), EntryEncryptor::PaddedSize(data.size()));

        std::vector<uint8_t> expected(data.begin(), data.end());
        expected.resize(EntryEncryptor::PaddedSize(data.size()), 0);
        AesEncryptor aes;
        // Version 36 in Start pairs with flag true here, as the byte comparison requires.
        PrepareEncryptor(&aes, "pw", kSalt, true);
        aes.EncryptCbc(expected.data(), (int)expected.size(), expected.data());
        ASSERT_EQ(bytes.Length(), expected.size());
        EXPECT_EQ(memcmp(bytes.Data(), expected.data(), expected.size()), 0);
    }
}

TEST(EntryEncryptorTest, NoRandomBytesNoEncryption) {
    ByteBuffer bytes;
    ArchiveWriter writer(&bytes);
    EntrySpec spec;
    InitEntrySpec(spec);
    EntryEncryptor encryptor(writer);
    // When the salt source fails, Start returns false and the spec stays unencrypted with no salt.
    EXPECT_FALSE(encryptor.Start("pw", 36, spec, [](uint8_t*, void*) { return false; }, nullptr));
    EXPECT_EQ(spec.flags & kEntryEncrypted, 0);
    EXPECT_EQ(spec.salt, nullptr);
    EntrySpec comment;
    InitEntrySpec(comment);
    // AddEncryptedEntry refuses in the same case, and nothing reaches the buffer.
    EXPECT_FALSE(AddEncryptedEntry(writer, comment, "text", 4, "pw", 36, [](uint8_t*, void*) { return false; }));
    EXPECT_EQ(bytes.Length(), 0u);
}

TEST(ForgetPasswordTest, WipesThePasswordAndTheKeys) {
    ResetTestState();
    snprintf(g_session.password, sizeof(g_session.password), "%s", "secret");
    uint8_t key[16], iv[16];
    // GetPasswordKey fills cache entry 0, so ForgetPassword has something to wipe.
    GetPasswordKey("secret", nullptr, true, key, iv);
    ASSERT_STREQ(g_keyCache.entries[0].password, "secret");
    ForgetPassword();
    const uint8_t* cache = (const uint8_t*)&g_keyCache;
    // ForgetPassword must zero every byte of the key cache and of the session password.
    for (size_t i = 0; i < sizeof(g_keyCache); i++) ASSERT_EQ(cache[i], 0) << i;
    for (char c : g_session.password) ASSERT_EQ(c, 0);
}

}  // namespace
