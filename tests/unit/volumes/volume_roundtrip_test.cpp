// Archives split into volumes by the splitter and read back through the extraction
// driver: entries spanning three volumes stored, compressed solid, and encrypted
// with encrypted headers; a missing volume, one chosen in the prompt, one that is
// no archive, one from another set, and one whose encrypted headers fail.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/extract_driver.h"
#include "archive/archive_reader.h"
#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "crypt/password_key.h"
#include "pack/archive_writer.h"
#include "pack/entry_encryptor.h"
#include "pack/lz_encoder.h"
#include "pack/volume_splitter.h"
#include "platform/file_system.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"
#include "support/test_ui.h"
#include "unpack/unpack_io.h"

namespace {

// The single password used for header encryption, entry encryption, the splitter and the
// extraction options, so extraction never has to ask for one.
const char kPassword[] = "volume password";
// The largest size any volume may have, checked for each volume in RoundTripsAcrossVolumes; the
// 100000-byte raw sample alone is 2.5 times this.
const uint64_t kVolumeSize = 40000;

struct Item {
    std::string name;
    std::string content;
};

// A file of about three volumes (so one entry spans at least three), text that
// compresses, an empty file and a folder.
std::vector<Item> SampleItems(bool compressible) {
    // The large sample either way, always started from the same seed, so two calls with the same
    // argument give equal contents, which VolumeFromAnotherSetFailsItsChecks relies on.
    std::string big;
    uint32_t x = 12345;
    // The loop stops at the first size at or past the bound: each compressible row is 13
    // characters ("row " plus 8 hex digits plus a newline), so big ends at 400010 bytes, while raw
    // bytes stop at exactly 100000.
    while (big.size() < (compressible ? 400000u : 100000u)) {
        // A linear congruential step; uint32_t arithmetic wraps modulo 2^32, and only the top 8
        // bits are used as a raw byte.
        x = x * 1103515245u + 12345u;
        if (compressible) {
            char row[32];
            snprintf(row, sizeof(row), "row %08x\n", x);
            big += row;
        }
        else
            big += (char)(x >> 24);
    }
    std::string text;
    // Only 37 distinct numbers repeat over 2000 lines, so the text compresses well.
    for (int i = 0; i < 2000; i++) text += "notes line " + std::to_string(i % 37) + "\n";
    // Archive names use a backslash as separator; Output turns it into the local one. The "docs"
    // folder entry is added by BuildArchive, not listed here, which is why extractions expect
    // items.size() + 1.
    return {{"big.bin", big}, {"docs\\notes.txt", text}, {"empty.txt", ""}};
}

// kEncryptedHeaders also encrypts every entry's data and compresses nonempty entries, though
// without the solid flag.
enum class Layout { kStored, kSolid, kEncryptedHeaders };

// Routes encoder output through the entry's encryptor instead of straight to the writer;
// WriterSink below is the plain path.
struct EncryptingSink : LzSink {
    EntryEncryptor* encryptor;
    void write(const uint8_t* data, size_t size) override { encryptor->Write(data, size); }
};
struct WriterSink : LzSink {
    ArchiveWriter* writer;
    void write(const uint8_t* data, size_t size) override { writer->WriteData(data, size); }
};

// Builds the whole archive in memory and writes it to path in one go, returning path unchanged.
std::string BuildArchive(const std::string& path, Layout layout, const std::vector<Item>& items) {
    ByteBuffer bytes;
    {
        ArchiveWriter writer(&bytes);
        // These 22 bytes sit before the signature; the round-trip test checks that the first
        // volume still starts with them.
        writer.WriteRaw("MZ stub bytes in front", 22);
        writer.WriteSignature();
        MainSpec main = {};
        if (layout == Layout::kSolid) main.flags |= kMainSolid;
        if (layout == Layout::kEncryptedHeaders) {
            main.flags |= kMainEncryptVersion | kMainEncryptedHeaders;
            main.encryptVersion = 36;
        }
        EXPECT_TRUE(writer.WriteMainHeader(main));
        if (layout == Layout::kEncryptedHeaders) writer.EncryptHeaders(kPassword);
        EXPECT_TRUE(writer.WriteComment("Title=x\n", 8, false));
        // A directory entry with no data (nullptr), written before the files.
        EntrySpec folder;
        InitEntrySpec(folder);
        folder.name = "docs";
        folder.directory = true;
        folder.attributes = 0x10;
        EXPECT_TRUE(writer.AddEntry(folder, nullptr));
        // One encoder for all entries, so a solid entry can continue from the state left by
        // earlier ones; started records whether any entry has been compressed yet.
        LzEncoder encoder(3);
        bool started = false;
        for (const Item& item : items) {
            EntrySpec spec;
            InitEntrySpec(spec);
            spec.name = item.name.c_str();
            spec.unpackedSize = item.content.size();
            // Right for stored data only; compression and encryption replace it later, before
            // FinishEntry.
            spec.packedSize = item.content.size();
            spec.crc = Crc32Of(item.content.data(), item.content.size());
            spec.attributes = 0x20;
            spec.dosTime = 0x5A8C4C21;
            // Empty files are never compressed, so empty.txt neither starts nor joins a solid
            // chain.
            bool compress = layout != Layout::kStored && !item.content.empty();
            EntryEncryptor encryptor(writer);
            if (layout == Layout::kEncryptedHeaders) {
                EXPECT_TRUE(encryptor.Start(kPassword, 36, spec));
                // For encrypted entries BeginEntry gets the padded size as an estimate; the final
                // value comes from encryptor.Finish().
                spec.packedSize = EntryEncryptor::PaddedSize(item.content.size());
            }
            if (compress) {
                spec.method = '3';
                spec.unpackVersion = LzEncoder::kUnpackVersion;
                // The first compressed entry is not marked solid; only later ones in the solid
                // layout are.
                if (layout == Layout::kSolid && started) spec.flags |= kEntrySolid;
            }
            EXPECT_TRUE(writer.BeginEntry(spec));
            EncryptingSink encrypting;
            encrypting.encryptor = &encryptor;
            WriterSink plain;
            plain.writer = &writer;
            LzSink* sink = layout == Layout::kEncryptedHeaders ? (LzSink*)&encrypting : (LzSink*)&plain;
            if (compress) {
                encoder.beginEntry((spec.flags & kEntrySolid) != 0, sink);
                encoder.write((const uint8_t*)item.content.data(), item.content.size());
                encoder.endEntry();
                // The encoder's real output size replaces the estimate; in the encrypted layout
                // the next step overrides it again.
                spec.packedSize = encoder.packedSize();
                started = true;
            } else {
                // Stored or empty data still goes through the chosen sink, so in the encrypted
                // layout even the empty file passes through the encryptor.
                sink->write((const uint8_t*)item.content.data(), item.content.size());
            }
            if (layout == Layout::kEncryptedHeaders) spec.packedSize = encryptor.Finish();
            EXPECT_TRUE(writer.FinishEntry(spec));
        }
        EXPECT_TRUE(writer.WriteEndBlock(0, 0, 0));
    }
    WriteWholeFile(path, bytes.Data(), bytes.Length());
    return path;
}

uint64_t SizeOf(const std::string& path) { return ReadWholeFile(path).size(); }

class VolumeTest : public ::testing::Test {
protected:
    // Clears shared test state, captured UI lines and the key cache before each test, so no key or
    // message from an earlier test carries over.
    void SetUp() override {
        ResetTestState();
        ResetUiCheck();
        BuildCrcTable();
        ClearKeyCache();
        out_ = folder_ / "out";
        CreateOneDirectory(out_.c_str(), nullptr, 0x10);
    }

    // Splits and returns the volume names.
    std::vector<std::string> Split(Layout layout, const std::vector<Item>& items, bool older) {
        std::string single = BuildArchive(folder_ / "single.kez", layout, items);
        // Only the encrypted-headers layout hands the splitter a password.
        VolumeSplitter splitter(kVolumeSize, layout == Layout::kEncryptedHeaders ? kPassword : nullptr);
        EXPECT_TRUE(splitter.Plan(single.c_str()));
        // older picks the older name form for the volumes; otherwise part-number names such as
        // setup.part2.kez are used, as MissingVolumeIsNotDamage expects.
        std::vector<std::string> names = VolumeNames(folder_ / "setup.exe", splitter.VolumeCount(), older);
        EXPECT_TRUE(splitter.Write(names, !older));
        // Clears whatever building and splitting reported, so later checks see only the
        // extraction's lines.
        ResetTestState();
        return names;
    }

    // Runs the extraction driver on the first volume with the given command letter and returns how
    // many entries it extracted.
    int Extract(const std::string& first, char command = 'X') {
        ExtractOptions options;
        options.command = command;
        snprintf(options.archiveName, sizeof(options.archiveName), "%s", first.c_str());
        // The destination is given with a trailing separator.
        snprintf(options.destination, sizeof(options.destination), "%s%c", out_.c_str(), kSep);
        snprintf(options.password, sizeof(options.password), "%s", kPassword);
        // The count is read out before the context is deleted.
        ExtractContext* context = new ExtractContext();
        context->io.commandLetter = (uint8_t)command;
        ExtractFromArchive(*context, options, options.archiveName);
        int count = context->extractedCount;
        delete context;
        return count;
    }

    int ExtractingFromLines() const {
        // rfind with position 0 only matches at the start, so this counts lines that begin with
        // the prefix.
        return (int)std::count_if(g_testUi.infoLines.begin(), g_testUi.infoLines.end(),
                                  [](const std::string& s) { return s.rfind("Extracting from ", 0) == 0; });
    }

    // Maps an archive name to its output path, e.g. "docs\\notes.txt" becomes out_/docs/notes.txt
    // where kSep is '/'.
    std::string Output(const std::string& name) const {
        std::string local = name;
        std::replace(local.begin(), local.end(), '\\', kSep);
        return out_ + kSep + local;
    }

    TempFolder folder_;
    std::string out_;
};

TEST_F(VolumeTest, RoundTripsAcrossVolumes) {
    struct Case {
        Layout layout;
        bool older;
        const char* label;
    };
    const Case cases[] = {{Layout::kStored, false, "stored"},
                          {Layout::kSolid, true, "compressed solid, older names"},
                          {Layout::kEncryptedHeaders, false, "encrypted data and headers"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The stored case gets the 100000-byte raw sample; the other two get the 400010-byte
        // compressible one.
        std::vector<Item> items = SampleItems(c.layout != Layout::kStored);
        std::vector<std::string> names = Split(c.layout, items, c.older);
        ASSERT_GE(names.size(), 3u);
        for (const std::string& name : names) EXPECT_LE(SizeOf(name), kVolumeSize) << name;
        // The first volume keeps what stood in front of the archive.
        EXPECT_EQ(ReadWholeFile(names[0]).compare(0, 22, "MZ stub bytes in front"), 0);

        EXPECT_EQ(Extract(names[0]), (int)items.size() + 1);
        EXPECT_EQ(g_session.exitCode, kExitSuccess);
        // The streamed errorLines[0] is only evaluated when the check fails, that is when the
        // vector is not empty.
        EXPECT_TRUE(g_testUi.errorLines.empty()) << g_testUi.errorLines[0];
        // One "Extracting from" line per volume switch: three volumes give two.
        EXPECT_EQ(ExtractingFromLines(), (int)names.size() - 1);
        EXPECT_EQ(g_testUi.nextVolumeAsked, 0);
        for (const Item& item : items) EXPECT_TRUE(ReadWholeFile(Output(item.name)) == item.content) << item.name;
        // Each file is announced once, however many volumes it spans.
        EXPECT_EQ(std::count(g_testUi.notices.begin(), g_testUi.notices.end(), "Extracting big.bin"), 1);
        // Removes the outputs so the next case extracts into an empty folder and meets no existing
        // files.
        for (const Item& item : items) DeleteByName(Output(item.name).c_str(), nullptr);
    }
}

TEST_F(VolumeTest, MissingVolumeIsNotDamage) {
    std::vector<Item> items = SampleItems(false);
    std::vector<std::string> names = Split(Layout::kStored, items, false);
    ASSERT_GE(names.size(), 3u);
    // The second disk: every volume from the second on lies in another folder.
    std::string disk = folder_ / "disk2";
    ASSERT_TRUE(CreateOneDirectory(disk.c_str(), nullptr, 0x10));
    // Moves every volume after the first into disk2 under its own base name.
    for (size_t i = 1; i < names.size(); i++) {
        std::string name = names[i].substr(names[i].find_last_of(kSep) + 1);
        ASSERT_TRUE(RenameFile(names[i].c_str(), (disk + kSep + name).c_str()));
    }

    // Cancelled prompt: 119, code 1, no part of the file left.
    g_testUi.nextVolumeAnswer = 0;
    // The returned count is not checked here; the session state and UI counters are.
    Extract(names[0]);
    EXPECT_EQ(g_session.exitCode, kExitWarning);
    ASSERT_EQ(g_testUi.errorLines.size(), 1u);
    EXPECT_EQ(g_testUi.errorLines[0], "The required volume is absent");
    EXPECT_EQ(g_testUi.nextVolumeAsked, 1);
    EXPECT_FALSE(FileExists(Output("big.bin")));

    // The user names the volume on the second disk; the ones after it are found
    // beside it, and the run completes.
    ResetTestState();
    g_testUi.nextVolumeAnswer = 1;
    // The part-number name of the second volume, as Split made it with older set to false.
    g_testUi.nextVolumeName = disk + kSep + "setup.part2.kez";
    EXPECT_EQ(Extract(names[0]), (int)items.size() + 1);
    EXPECT_EQ(g_session.exitCode, kExitSuccess);
    EXPECT_TRUE(g_testUi.errorLines.empty()) << g_testUi.errorLines[0];
    EXPECT_EQ(g_testUi.nextVolumeAsked, 1);
    EXPECT_TRUE(ReadWholeFile(Output("big.bin")) == items[0].content);
}

TEST_F(VolumeTest, PartNumberSetsFallBackToOlderNames) {
    // Volumes that say "part numbers" but were renamed to older names are found
    // without a prompt: a first name without any digit goes to the older names at
    // once, and a missing part-number name is tried in the older form.
    struct Case {
        const char* first;
        const char* restPrefix;  // followed by k00, k01, ...
    };
    // In the first case the first volume keeps its name; in the second it is renamed to a
    // part-number name while the rest use older names.
    const Case cases[] = {{"setup.exe", "setup."}, {"setup.part1.exe", "setup.part1."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<Item> items = SampleItems(false);
        std::vector<std::string> names = Split(Layout::kStored, items, false);
        ASSERT_GE(names.size(), 3u);
        std::string first = folder_ / c.first;
        // Renames only when the name differs, so no file is renamed onto itself.
        if (first != names[0]) ASSERT_TRUE(RenameFile(names[0].c_str(), first.c_str()));
        for (size_t i = 1; i < names.size(); i++) {
            char renamed[64];
            // Volume i gets suffix k(i-1) with two digits: names[1] becomes setup.k00, names[2]
            // setup.k01.
            snprintf(renamed, sizeof(renamed), "%sk%02u", c.restPrefix, (unsigned)(i - 1));
            ASSERT_TRUE(RenameFile(names[i].c_str(), (folder_ / renamed).c_str()));
        }
        EXPECT_EQ(Extract(first), (int)items.size() + 1);
        EXPECT_EQ(g_session.exitCode, kExitSuccess);
        EXPECT_EQ(g_testUi.nextVolumeAsked, 0);
        EXPECT_TRUE(ReadWholeFile(Output("big.bin")) == items[0].content);
        for (const Item& item : items) DeleteByName(Output(item.name).c_str(), nullptr);
    }
}

TEST_F(VolumeTest, VolumeFromAnotherSetFailsItsChecks) {
    std::vector<Item> items = SampleItems(false);
    std::vector<std::string> names = Split(Layout::kStored, items, false);
    // A second set with other contents, whose second volume takes the place of ours.
    std::vector<Item> changed = items;
    // Flips the lowest bit of one byte of big.bin; with the same seed everything else matches, so
    // the other set differs only in that byte's effects.
    changed[0].content[50000] ^= 1;
    {
        std::string single = BuildArchive(folder_ / "other.kez", Layout::kStored, changed);
        VolumeSplitter splitter(kVolumeSize, nullptr);
        ASSERT_TRUE(splitter.Plan(single.c_str()));
        ASSERT_TRUE(splitter.Write(VolumeNames(folder_ / "other.exe", splitter.VolumeCount(), false), true));
    }
    // Our second volume is removed before the other set's second volume takes its name.
    ASSERT_TRUE(DeleteByName(names[1].c_str(), nullptr));
    ASSERT_TRUE(RenameFile((folder_ / "other.part2.kez").c_str(), names[1].c_str()));
    // Forgets what building and splitting the other set reported.
    ResetTestState();
    Extract(names[0]);
    EXPECT_EQ(g_session.exitCode, kExitDamaged);
    EXPECT_NE(std::find(g_testUi.errorLines.begin(), g_testUi.errorLines.end(), "CRC failed in big.bin"),
              g_testUi.errorLines.end());
    EXPECT_FALSE(FileExists(Output("big.bin")));
}

TEST_F(VolumeTest, DamagedPieceIsReportedAtTheSwitch) {
    std::vector<Item> items = SampleItems(false);
    std::vector<std::string> names = Split(Layout::kStored, items, false);
    ASSERT_GE(names.size(), 3u);
    // A byte in the middle of the second volume: stored data of big.bin's second piece.
    std::string bytes = ReadWholeFile(names[1]);
    // Flips one bit of the middle byte; the expected lines show both the packed-data check and the
    // file check fail, in that order, while notes.txt is still extracted.
    bytes[bytes.size() / 2] ^= 0x40;
    // The temporary stream truncates the volume and writes the changed bytes back.
    std::ofstream(names[1], std::ios::binary) << bytes;
    Extract(names[0]);
    EXPECT_EQ(g_session.exitCode, kExitDamaged);
    std::vector<std::string> expected = {"Packed data CRC failed in big.bin", "CRC failed in big.bin"};
    EXPECT_EQ(g_testUi.errorLines, expected);
    EXPECT_FALSE(FileExists(Output("big.bin")));
    EXPECT_TRUE(ReadWholeFile(Output("docs\\notes.txt")) == items[1].content);
}

TEST_F(VolumeTest, NextVolumeWhoseEncryptedHeadersFailIsDamage) {
    std::vector<Item> items = SampleItems(false);
    std::vector<std::string> names = Split(Layout::kEncryptedHeaders, items, false);
    ASSERT_GE(names.size(), 3u);
    // One bit of the salt of the second volume's first encrypted header: its key
    // comes out wrong, as with a volume encrypted under another password.
    int64_t firstBlock = 0;
    {
        ExtractOptions options;
        snprintf(options.password, sizeof(options.password), "%s", kPassword);
        ArchiveReader reader(&options);
        ASSERT_TRUE(reader.Open(names[1].c_str(), nullptr, false, false));
        ASSERT_TRUE(reader.CheckArchive(true));
        firstBlock = FirstBlockPosition(reader);
    }
    std::string bytes = ReadWholeFile(names[1]);
    // Flips the lowest bit of the byte at the first block's position.
    bytes[(size_t)firstBlock] ^= 0x01;
    std::ofstream(names[1], std::ios::binary) << bytes;
    ResetTestState();

    // The volume closes when its header fails; the switch must not read on in it.
    Extract(names[0]);
    EXPECT_EQ(g_session.exitCode, kExitDamaged);
    // The message names the failing volume by its full path.
    std::vector<std::string> expected = {"CRC failed in the encrypted file " + names[1] + " (wrong password ?)"};
    EXPECT_EQ(g_testUi.errorLines, expected);
    EXPECT_FALSE(FileExists(Output("big.bin")));
}

TEST_F(VolumeTest, SplitterRefusesVolumesTooSmallForTheStart) {
    std::string single = BuildArchive(folder_ / "single.kez", Layout::kStored, SampleItems(false));
    // A 40-byte volume size is too small for the archive's start, so planning fails with a single
    // reported error.
    VolumeSplitter splitter(40, nullptr);
    EXPECT_FALSE(splitter.Plan(single.c_str()));
    EXPECT_EQ(g_testUi.errorLines.size(), 1u);
}

TEST_F(VolumeTest, VolumeThatIsNoArchiveEndsTheRun) {
    std::vector<std::string> names = Split(Layout::kStored, SampleItems(false), false);
    // Replaces the second volume with plain text.
    std::ofstream(names[1], std::ios::binary) << "not an archive at all";
    // Runs the extraction in a death-test child and expects it to exit with kExitFatal; the empty
    // pattern accepts any output.
    EXPECT_EXIT(Extract(names[0]), testing::ExitedWithCode(kExitFatal), "");
}

}  // namespace
