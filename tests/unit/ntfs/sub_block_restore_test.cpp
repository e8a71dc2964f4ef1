// Security descriptors and streams after extracted files, through a platform that
// records what would be asked of the system.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/extract_driver.h"
#include "archive/restore_platform.h"
#include "archive/sub_block_restore.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "pack/entry_encryptor.h"
#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"
#include "support/test_ui.h"

namespace {

// What the recording platform was asked, in order, and the answers it gives: whether restoring is
// supported, how the SeSecurityPrivilege request ends, and whether setting a descriptor succeeds.
// The last descriptor handed over is kept for comparison.
struct Recorder {
    std::vector<std::string> calls;
    bool canRestore = true;
    PrivilegeOutcome security = kPrivilegeGranted;
    bool securitySets = true;
    std::vector<uint8_t> descriptor;
};
// The platform's entries capture nothing, so they reach this global. SetUp replaces it with a
// fresh Recorder before each run.
Recorder g_rec;

// Keeps the last component after either separator, so recorded calls do not depend on the
// temporary destination folder.
std::string BaseName(const char* name) {
    std::string s = name != nullptr ? name : "";
    size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

// Keeps the low byte of each unit, which is enough for the ASCII names used here.
std::string Narrow(const WideChar* wide) {
    std::string s;
    for (; wide != nullptr && *wide != 0; wide++) s += (char)*wide;
    return s;
}

// The wide name is used when one is given.
std::string Shown(const char* name, const WideChar* wide) {
    return BaseName(wide != nullptr ? Narrow(wide).c_str() : name);
}

// Every request is appended to g_rec.calls. Opening the token always succeeds, SeSecurityPrivilege
// gets the configured outcome and every other privilege is granted. Lookup, attribute changes and
// stream creation still act on the disk, so written data and attributes can be read back; setting
// security and setting times are only recorded.
const RestorePlatform kRecording = {
    [] { return g_rec.canRestore; },
    "skipped %s of %s",
    [](intptr_t* token) {
        g_rec.calls.push_back("token");
        *token = 1;
        return true;
    },
    [](intptr_t, const char* privilege) {
        g_rec.calls.push_back(std::string("privilege ") + privilege);
        return strcmp(privilege, "SeSecurityPrivilege") == 0 ? g_rec.security : kPrivilegeGranted;
    },
    [](intptr_t) { g_rec.calls.push_back("close token"); },
    [](const char* name, const WideChar* wide, uint32_t information, const uint8_t* descriptor, size_t size) {
        g_rec.calls.push_back("security " + Shown(name, wide) + " " + std::to_string(information));
        g_rec.descriptor.assign(descriptor, descriptor + size);
        return g_rec.securitySets;
    },
    [](const char* name, const WideChar* wide, FoundFile* out) {
        bool found = FindSingle(name, out, wide);
        // A " ro" suffix marks a found file that is read-only.
        g_rec.calls.push_back("find " + Shown(name, wide) + ((found && (out->attributes & kAttrReadOnly)) ? " ro" : ""));
        return found;
    },
    [](const char* name, const WideChar* wide, uint32_t attributes) {
        g_rec.calls.push_back("attributes " + Shown(name, wide) + ((attributes & kAttrReadOnly) ? " ro" : " rw"));
        return SetAttributesByName(name, wide, attributes);
    },
    [](DiskFile* stream, const char* name, const WideChar* wide) {
        g_rec.calls.push_back("create " + Shown(name, wide));
        // Here a stream is a file whose name holds the colon.
        return stream->CreateOrReport(name, wide);
    },
    [](const char* name, const WideChar* wide, const FoundFile&) { g_rec.calls.push_back("times " + Shown(name, wide)); },
};

// Owner S-1-1-0 and an empty DACL.
const std::vector<uint8_t> kDescriptor = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
                                          1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 8, 0, 0, 0, 0, 0};

// One entry of the test archive. A security or stream block is a sub-block of the file written
// before it. badCrc flips the stored CRC, and attributes are used for files only.
struct Block {
    enum Kind { kFile, kAcl, kStream } kind;
    std::string name;  // file name, or the stream's name
    std::string data;
    bool badCrc = false;
    uint32_t attributes = 0x20;
};

Block File(const std::string& name, const std::string& data, bool badCrc = false, uint32_t attributes = 0x20) {
    return {Block::kFile, name, data, badCrc, attributes};
}
// The descriptor bytes become the block's data, and the name stays empty.
Block Acl(const std::vector<uint8_t>& d = kDescriptor) { return {Block::kAcl, "", std::string(d.begin(), d.end())}; }
Block Stream(const std::string& name, const std::string& data, bool badCrc = false) {
    return {Block::kStream, name, data, badCrc};
}

// With a password the headers are encrypted, and the sub-blocks' data with them.
std::string BuildArchive(const TempFolder& folder, const std::vector<Block>& blocks, const std::string& password) {
    // Writes the signature, the main header, one entry per block in order and an end block into
    // memory, then stores them as test.kez in the folder. Files are stored unpacked, with the
    // packed and unpacked sizes both equal to the data length.
    ByteBuffer bytes;
    {
        ArchiveWriter writer(&bytes);
        writer.WriteSignature();
        MainSpec main = {};
        // A password sets encryption version 36 and encrypted headers in the main header; header
        // encryption then starts right after that header.
        if (!password.empty()) {
            main.flags = kMainEncryptVersion | kMainEncryptedHeaders;
            main.encryptVersion = 36;
        }
        EXPECT_TRUE(writer.WriteMainHeader(main));
        if (!password.empty()) writer.EncryptHeaders(password.c_str());
        for (const Block& b : blocks) {
            EntrySpec spec;
            ByteBuffer nameBytes;
            std::vector<WideChar> name(b.name.begin(), b.name.end());
            if (b.kind == Block::kFile) {
                InitEntrySpec(spec);
                spec.name = b.name.c_str();
                spec.attributes = b.attributes;
                spec.dosTime = 0x5A8C4C21;
                spec.packedSize = spec.unpackedSize = b.data.size();
                spec.crc = Crc32Of(b.data.data(), b.data.size());
            } else if (b.kind == Block::kAcl) {
                InitSecuritySpec(spec, b.data.data(), b.data.size());
            } else {
                InitStreamSpec(spec, nameBytes, name.data(), name.size(), b.data.data(), b.data.size());
            }
            // Flips the lowest bit, so the stored CRC no longer matches the data.
            if (b.badCrc) spec.crc ^= 1;
            // Only sub-blocks go through AddEncryptedEntry. File entries are added as they are,
            // and their headers are encrypted along with the rest when a password is set.
            if (b.kind != Block::kFile && !password.empty())
                EXPECT_TRUE(AddEncryptedEntry(writer, spec, b.data.data(), b.data.size(), password.c_str(), 36));
            else
                EXPECT_TRUE(writer.AddEntry(spec, b.data.data()));
        }
        EXPECT_TRUE(writer.WriteEndBlock(password.empty() ? 0 : kEndReservedTail, 0, 0));
    }
    std::string path = folder / "test.kez";
    WriteWholeFile(path, bytes.Data(), bytes.Length());
    return path;
}

class SubBlockRestore : public testing::Test {
protected:
    // Resets the global test state, the recorder and the held privileges, then installs the
    // recording platform. Tests with several cases call SetUp and TearDown by hand for each case,
    // so every case starts from this state.
    void SetUp() override {
        ResetTestState();
        g_rec = Recorder();
        g_restorePrivileges = RestorePrivileges{false, false};
        SetRestorePlatform(&kRecording);
        dest_ = folder_ / "out";
        // The trailing separator lets file names be appended directly.
        dest_ += kSep;
    }
    // Removes the recording platform, so later tests do not use it.
    void TearDown() override {
        SetRestorePlatform(nullptr);
        // Read-only outputs would stay behind in the temporary folder.
        for (const char* name : {"a.txt", "b.txt"}) ClearAttributes((dest_ + name).c_str(), nullptr);
    }
    // Builds the archive from the blocks and runs a whole extraction into dest_. The command is
    // 'X' to extract or 'T' to test.
    void Extract(const std::vector<Block>& blocks, char command = 'X', const std::string& password = "") {
        std::string archive = BuildArchive(folder_, blocks, password);
        ExtractOptions options;
        options.command = command;
        snprintf(options.destination, sizeof(options.destination), "%s", dest_.c_str());
        ExtractContext context;
        ExtractFromArchive(context, options, archive.c_str());
    }
    TempFolder folder_;
    std::string dest_;
};

// Privileges are requested once, before the first descriptor, and the token is closed before any
// descriptor is set. The information value passed to each set is 15 when SeSecurityPrivilege is
// granted and 7 when it is refused or its outcome is unknown.
TEST_F(SubBlockRestore, DescriptorSetWithAuditPartOnlyWhenThePrivilegeIsGranted) {
    struct Case {
        PrivilegeOutcome security;
        std::string flags;
    } cases[] = {{kPrivilegeGranted, "15"}, {kPrivilegeRefused, "7"}, {kPrivilegeUnknown, "7"}};
    for (const Case& c : cases) {
        // The fixture already ran SetUp once; it runs again here so each case starts with a fresh
        // recorder.
        SetUp();
        g_rec.security = c.security;
        Extract({File("a.txt", "alpha"), Acl(), File("b.txt", "beta"), Acl()});
        std::vector<std::string> expected = {"token", "privilege SeSecurityPrivilege", "privilege SeRestorePrivilege",
                                             "close token", "security a.txt " + c.flags, "security b.txt " + c.flags};
        EXPECT_EQ(g_rec.calls, expected);
        EXPECT_EQ(g_rec.descriptor, kDescriptor);
        EXPECT_EQ(g_session.exitCode, 0);
        TearDown();
    }
}

// A read-only file is made writable for its stream. The stream is written and the file's times are
// set before read-only is put back. b.txt has no sub-block, so it appears in no call.
TEST_F(SubBlockRestore, StreamOnReadOnlyFileWrittenThenTimesThenReadOnlyAgain) {
    Extract({File("a.txt", "alpha", false, 0x21), Stream(":notes", "stream data"), File("b.txt", "beta")});
    std::vector<std::string> expected = {"find a.txt ro", "attributes a.txt rw", "create a.txt:notes", "times a.txt",
                                         "attributes a.txt ro"};
    EXPECT_EQ(g_rec.calls, expected);
    EXPECT_EQ(ReadWholeFile(dest_ + "a.txt:notes"), "stream data");
    EXPECT_EQ(ReadWholeFile(dest_ + "a.txt"), "alpha");
    // The attribute on disk shows that the last step really ran.
    EXPECT_NE(GetAttributes((dest_ + "a.txt").c_str(), nullptr) & kAttrReadOnly, 0u);
    EXPECT_EQ(g_session.exitCode, 0);
}

// The sub-blocks' data is encrypted under the header password, yet the password is asked for only
// once in the whole run.
TEST_F(SubBlockRestore, EncryptedWithTheHeadersAndRestored) {
    g_testUi.password = "header password";
    Extract({File("a.txt", "alpha"), Acl(), Stream(":notes", "secret stream")}, 'X', "header password");
    EXPECT_EQ(g_testUi.passwordAsked, 1);
    EXPECT_EQ(g_rec.descriptor, kDescriptor);
    EXPECT_EQ(ReadWholeFile(dest_ + "a.txt:notes"), "secret stream");
    EXPECT_EQ(g_session.exitCode, 0);
}

// A writable file gets no attribute calls, and a stream name that carries its data type is passed
// through as it is.
TEST_F(SubBlockRestore, WritableFileKeepsItsAttributesAlone) {
    Extract({File("a.txt", "alpha"), Stream(":s:$DATA", "x")});
    std::vector<std::string> expected = {"find a.txt", "create a.txt:s:$DATA", "times a.txt"};
    EXPECT_EQ(g_rec.calls, expected);
}

// Refused names write nothing, are reported as damage and the run goes on.
TEST_F(SubBlockRestore, HostileStreamNamesWriteNothing) {
    // For each hostile name there is no platform call at all and exit code 3. Both files are still
    // written, and nothing appears in the temporary folder or the folder above it.
    for (const char* name : {"\\..\\..\\evil.exe", ":x\\..\\..\\evil", ":x/../evil", "::$DATA", ":.."}) {
        SetUp();
        Extract({File("a.txt", "alpha"), Stream(name, "MZ evil"), File("b.txt", "beta")});
        EXPECT_TRUE(g_rec.calls.empty()) << name;
        EXPECT_EQ(g_session.exitCode, 3) << name;
        EXPECT_EQ(ReadWholeFile(dest_ + "a.txt"), "alpha") << name;
        EXPECT_EQ(ReadWholeFile(dest_ + "b.txt"), "beta") << name;
        EXPECT_FALSE(FileExists(folder_ / "evil.exe")) << name;
        EXPECT_FALSE(FileExists(folder_.path + "/../evil.exe")) << name;
        TearDown();
    }
}

// A stream whose data fails its CRC leaves no stream behind. The run reports damage and still
// extracts the next file.
TEST_F(SubBlockRestore, DamagedStreamIsRemovedAndTheRunGoesOn) {
    Extract({File("a.txt", "alpha"), Stream(":s", "broken", true), File("b.txt", "beta")});
    EXPECT_EQ(g_session.exitCode, 3);
    EXPECT_FALSE(FileExists(dest_ + "a.txt:s"));
    EXPECT_EQ(ReadWholeFile(dest_ + "a.txt"), "alpha");
    EXPECT_EQ(ReadWholeFile(dest_ + "b.txt"), "beta");
}

// A stream path over the length limit counts as damage, but it prints no error line and makes no
// platform call.
TEST_F(SubBlockRestore, TooLongStreamPathRecordsDamageWithoutALine) {
    Extract({File("a.txt", "alpha"), Stream(":" + std::string(1100, 's'), "x"), File("b.txt", "beta")});
    EXPECT_TRUE(g_rec.calls.empty());
    EXPECT_EQ(g_session.exitCode, 3);
    EXPECT_TRUE(g_testUi.errorLines.empty());
    EXPECT_EQ(ReadWholeFile(dest_ + "b.txt"), "beta");
}

// The system refusing a descriptor is only a warning, exit code 1. A failed CRC, or a descriptor
// cut to 30 bytes so that its DACL at offset 32 lies past its bytes, is damage with exit code 3,
// and no set is requested.
TEST_F(SubBlockRestore, DescriptorFailuresAndDamage) {
    struct Case {
        const char* what;
        bool securitySets;
        std::vector<uint8_t> descriptor;
        bool badCrc;
        bool setCalled;
        int32_t exitCode;
    } cases[] = {
        {"the system refuses the descriptor: warning", false, kDescriptor, false, true, 1},
        {"data fails its CRC: damage, nothing set", true, kDescriptor, true, false, 3},
        {"descriptor pointing past its bytes: damage, nothing set", true,
         std::vector<uint8_t>(kDescriptor.begin(), kDescriptor.begin() + 30), false, false, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        g_rec.securitySets = c.securitySets;
        Block acl = Acl(c.descriptor);
        acl.badCrc = c.badCrc;
        Extract({File("a.txt", "alpha"), acl, File("b.txt", "beta")});
        bool setCalled = false;
        // rfind from position 0 only matches at the start, so this tests for the "security"
        // prefix.
        for (const std::string& call : g_rec.calls) setCalled = setCalled || call.rfind("security", 0) == 0;
        EXPECT_EQ(setCalled, c.setCalled) << c.what;
        EXPECT_EQ(g_session.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(ReadWholeFile(dest_ + "b.txt"), "beta") << c.what;
        TearDown();
    }
}

// Runs that must not touch the system: after a failed file, and in a test run,
// which still finds damage an extraction would meet.
TEST_F(SubBlockRestore, NothingAppliedAfterAFailedFileOrInATestRun) {
    // A file that fails its CRC gets none of its sub-blocks applied. A test run applies nothing,
    // yet still gives exit code 3 for damaged stream data, a stream name that is a path, or a
    // descriptor past its bytes.
    struct Case {
        const char* what;
        std::vector<Block> blocks;
        char command;
        int32_t exitCode;
    } cases[] = {
        {"after a file that failed its CRC", {File("a.txt", "alpha", true), Acl(), Stream(":s", "x")}, 'X', 3},
        {"test run, all sound", {File("a.txt", "alpha"), Acl(), Stream(":s", "x")}, 'T', 0},
        {"test run, damaged stream data", {File("a.txt", "alpha"), Stream(":s", "x", true)}, 'T', 3},
        {"test run, a stream name that is a path", {File("a.txt", "alpha"), Stream(":x\\..\\evil", "x")}, 'T', 3},
        {"test run, a descriptor past its bytes",
         {File("a.txt", "alpha"), Acl(std::vector<uint8_t>(kDescriptor.begin(), kDescriptor.begin() + 30))}, 'T', 3},
    };
    for (const Case& c : cases) {
        SetUp();
        Extract(c.blocks, c.command);
        EXPECT_TRUE(g_rec.calls.empty()) << c.what;
        EXPECT_EQ(g_session.exitCode, c.exitCode) << c.what;
        EXPECT_FALSE(FileExists(dest_ + "a.txt:s")) << c.what;
        TearDown();
    }
}

// When the platform says it cannot restore, each sub-block is skipped with one info line from the
// platform's format string. The line names the kind of sub-block and the file's full output path.
// Skipping is not an error, so the exit code stays 0.
TEST_F(SubBlockRestore, WithoutSupportEachSubBlockIsSkippedWithANote) {
    g_rec.canRestore = false;
    Extract({File("a.txt", "alpha"), Acl(), Stream(":s", "x"), File("b.txt", "beta")});
    EXPECT_TRUE(g_rec.calls.empty());
    ASSERT_EQ(g_testUi.infoLines.size(), 2u);
    EXPECT_EQ(g_testUi.infoLines[0], "skipped security descriptor of " + dest_ + "a.txt");
    EXPECT_EQ(g_testUi.infoLines[1], "skipped alternate stream of " + dest_ + "a.txt");
    EXPECT_EQ(g_session.exitCode, 0);
    EXPECT_FALSE(FileExists(dest_ + "a.txt:s"));
}

}  // namespace
