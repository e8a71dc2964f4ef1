// The extraction walk over archives built with the writer: which entries become
// files, which are skipped, and what each failure reports and records.
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/extract_driver.h"
#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "platform/file_system.h"
#include "support/temp_folder.h"
#include "support/test_ui.h"

namespace {

struct Entry {
    std::string name;
    std::string data;
    uint16_t flags = 0;
    uint8_t version = 29;
    uint8_t method = '0';
    bool directory = false;
    bool badCrc = false;
    uint8_t blockBefore = 0;  // a raw block of this type in front of the entry
};

std::string BuildArchive(const TempFolder& folder, const std::vector<Entry>& entries) {
    ByteBuffer bytes;
    {
        ArchiveWriter writer(&bytes);
        writer.WriteSignature();
        MainSpec main = {};
        EXPECT_TRUE(writer.WriteMainHeader(main));
        for (const Entry& e : entries) {
            if (e.blockBefore != 0) EXPECT_TRUE(writer.WriteRawBlock(e.blockBefore, 0, nullptr, 0, nullptr, 0));
            EntrySpec spec;
            InitEntrySpec(spec);
            spec.name = e.name.c_str();
            spec.flags = e.flags;
            spec.unpackVersion = e.version;
            spec.method = e.method;
            spec.directory = e.directory;
            spec.attributes = e.directory ? 0x10 : 0x20;
            spec.dosTime = 0x5A8C4C21;
            spec.packedSize = spec.unpackedSize = e.data.size();
            spec.crc = Crc32Of(e.data.data(), e.data.size()) ^ (e.badCrc ? 1u : 0u);
            EXPECT_TRUE(writer.AddEntry(spec, e.data.data()));
        }
        EXPECT_TRUE(writer.WriteEndBlock(0, 0, 0));
    }
    std::string path = folder / "test.kez";
    std::ofstream(path, std::ios::binary).write((const char*)bytes.Data(), (std::streamsize)bytes.Length());
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct WalkCase {
    const char* what;
    std::vector<Entry> entries;
    std::vector<std::string> present;  // files or folders that must exist afterwards
    std::vector<std::string> absent;
    int32_t exitCode;
    std::vector<std::string> errors;
};

class ExtractWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(ExtractWalk, EntriesAndReports) {
    const WalkCase& c = GetParam();
    ResetTestState();
    TempFolder folder;
    std::string archive = BuildArchive(folder, c.entries);
    std::string dest = folder / "out";
    dest += kSep;

    ExtractOptions options;
    snprintf(options.destination, sizeof(options.destination), "%s", dest.c_str());
    ExtractContext context;
    ExtractFromArchive(context, options, archive.c_str());
    if (context.extractedCount == 0) RecordExitCode(kExitWarning);

    EXPECT_EQ(g_session.exitCode, c.exitCode);
    EXPECT_EQ(g_testUi.errorLines, c.errors);
    for (const std::string& name : c.present) EXPECT_TRUE(FileExists(dest + name)) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(FileExists(dest + name)) << name;
}

const std::string kSep1(1, kSep);

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractWalk,
    testing::Values(
        WalkCase{"stored files and a folder",
                 {{"a.txt", "alpha"}, {"dir", "", 0, 29, '0', true}, {"dir\\b.txt", "beta"}},
                 {"a.txt", "dir", "dir" + kSep1 + "b.txt"}, {}, 0, {}},
        WalkCase{"only folders: no warning for an empty result",
                 {{"d1", "", 0, 29, '0', true}, {"d1\\d2", "", 0, 29, '0', true}}, {"d1"}, {}, 0, {}},
        WalkCase{"bad CRC: reported, code 3, no file left",
                 {{"good.txt", "fine"}, {"bad.txt", "broken", 0, 29, '0', false, true}},
                 {"good.txt"}, {"bad.txt"}, 3, {"CRC failed in bad.txt"}},
        WalkCase{"unknown method of an old version: reported, code 1, next entry goes on",
                 {{"old.bin", "xyz", 0, 20, '3'}, {"next.txt", "n"}}, {"next.txt"}, {"old.bin"}, 1,
                 {"Unknown method in old.bin"}},
        WalkCase{"stored data is accepted with any version", {{"v20.txt", "stored", 0, 20, '0'}}, {"v20.txt"}, {},
                 0, {}},
        WalkCase{"a stop block ends the archive at the next file",
                 {{"first.txt", "1"}, {"second.txt", "2", 0, 29, '0', false, false, 0x79}}, {"first.txt"},
                 {"second.txt"}, 0, {}},
        WalkCase{"older file versions and continued entries are not extracted",
                 {{"v.txt", "old", 0x0800}, {"cont.txt", "part", 0x0001}, {"x.txt", "x"}}, {"x.txt"},
                 {"v.txt", "cont.txt"}, 0, {}},
        WalkCase{"names that leave the destination stay inside it",
                 {{"..\\..\\up.txt", "u"}, {"/abs.txt", "a"}, {"..", "", 0, 29, '0', true}}, {"up.txt", "abs.txt"},
                 {}, 0, {}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return "case" + std::to_string(info.index); });

TEST(ExtractReplace, ExistingFileSkippedByAnswerIsKeptWithoutError) {
    ResetTestState();
    TempFolder folder;
    std::string archive = BuildArchive(folder, {{"keep.txt", "archived"}});
    std::string dest = folder / "out";
    dest += kSep;
    CreateDirectoriesAlong(dest.c_str(), nullptr, false);
    std::ofstream(dest + "keep.txt") << "mine";
    g_testUi.replaceAnswer = 'N';

    ExtractOptions options;
    snprintf(options.destination, sizeof(options.destination), "%s", dest.c_str());
    ExtractContext context;
    ExtractFromArchive(context, options, archive.c_str());
    EXPECT_EQ(ReadFile(dest + "keep.txt"), "mine");
    EXPECT_TRUE(g_testUi.errorLines.empty());
    EXPECT_EQ(g_session.exitCode, 0);
}

}  // namespace
