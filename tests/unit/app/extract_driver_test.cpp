// The extraction walk over archives built with the writer: which entries become
// files, which are skipped, and what each failure reports and records.
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/extract_driver.h"
#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "platform/dir_scan.h"
#include "platform/file_system.h"
#include "platform/path_names.h"
#include "platform/process.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"
#include "support/test_ui.h"

namespace {

// One archive entry to build; the defaults make a stored ('0') file of unpack version 29 with no
// flags and a correct CRC.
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

// Writes the signature, a main header, each entry (with any raw block in front of it) and an end
// block into memory, then saves the result as test.kez in the folder and returns that path.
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
            // Every entry gets the same time, which the folder-time test relies on.
            spec.dosTime = 0x5A8C4C21;
            // Data is stored as is, so the packed and unpacked sizes are both the data length.
            spec.packedSize = spec.unpackedSize = e.data.size();
            // Flipping the lowest CRC bit makes the check fail for badCrc entries while the data
            // itself stays intact.
            spec.crc = Crc32Of(e.data.data(), e.data.size()) ^ (e.badCrc ? 1u : 0u);
            EXPECT_TRUE(writer.AddEntry(spec, e.data.data()));
        }
        EXPECT_TRUE(writer.WriteEndBlock(0, 0, 0));
    }
    std::string path = folder / "test.kez";
    WriteWholeFile(path, bytes.Data(), bytes.Length());
    return path;
}

// Extracts the archive into folder/out/ with default options; returns that folder
// (its separator included).
std::string ExtractToOut(const TempFolder& folder, const std::string& archive, ExtractContext& context) {
    std::string dest = folder / "out";
    dest += kSep;
    ExtractOptions options;
    snprintf(options.destination, sizeof(options.destination), "%s", dest.c_str());
    ExtractFromArchive(context, options, archive.c_str());
    return dest;
}

// One walk scenario: the entries to pack, the names that must and must not exist under the
// destination afterwards, the final exit code, and the error lines in order.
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
    ExtractContext context;
    std::string dest = ExtractToOut(folder, archive, context);
    // The test itself records kExitWarning when nothing was extracted, so the expected code covers
    // that rule too; the folders-only case expects 0, so created folders count in extractedCount.
    if (context.extractedCount == 0) RecordExitCode(kExitWarning);

    EXPECT_EQ(g_session.exitCode, c.exitCode);
    // Compares the whole list, so an extra or reordered error line fails the case.
    EXPECT_EQ(g_testUi.errorLines, c.errors);
    for (const std::string& name : c.present) EXPECT_TRUE(FileExists(dest + name)) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(FileExists(dest + name)) << name;
}

// Archive names use backslashes while names on disk use the platform separator, so expected paths
// are joined with this one-character string.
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

// A file made in a folder changes the folder's time: the folder's own time is set
// after its content, so it is the stored one (the entries share one time here).
TEST(ExtractWalkTimes, FolderKeepsItsTimeAfterItsFiles) {
    ResetTestState();
    TempFolder folder;
    std::string archive = BuildArchive(
        folder, {{"dir", "", 0, 29, '0', true}, {"dir\\sub", "", 0, 29, '0', true}, {"dir\\sub\\b.txt", "beta"}});
    ExtractContext context;
    std::string dest = ExtractToOut(folder, archive, context);
    EXPECT_EQ(g_session.exitCode, 0);
    FoundFile file, dir, sub;
    // Each FoundFile receives what FindSingle reports for one path; only dosTime is compared.
    ASSERT_TRUE(FindSingle((dest + "dir" + kSep + "sub" + kSep + "b.txt").c_str(), &file));
    ASSERT_TRUE(FindSingle((dest + "dir").c_str(), &dir));
    ASSERT_TRUE(FindSingle((dest + "dir" + kSep + "sub").c_str(), &sub));
    // All three entries carry the same stored time, so equal times show that both folders had
    // their times set after b.txt was created inside them.
    EXPECT_EQ(dir.dosTime, file.dosTime);
    EXPECT_EQ(sub.dosTime, file.dosTime);
}

TEST(ExtractReplace, ExistingFileSkippedByAnswerIsKeptWithoutError) {
    ResetTestState();
    TempFolder folder;
    std::string archive = BuildArchive(folder, {{"keep.txt", "archived"}});
    std::string dest = folder / "out";
    dest += kSep;
    // The destination is made before extraction so that a user's keep.txt can already sit in it.
    CreateDirectoriesAlong(dest.c_str(), nullptr, false);
    std::ofstream(dest + "keep.txt") << "mine";
    // Answering 'N' must keep the user's file and count as neither an error nor a nonzero exit
    // code.
    g_testUi.replaceAnswer = 'N';

    ExtractOptions options;
    snprintf(options.destination, sizeof(options.destination), "%s", dest.c_str());
    ExtractContext context;
    ExtractFromArchive(context, options, archive.c_str());
    EXPECT_EQ(ReadWholeFile(dest + "keep.txt"), "mine");
    EXPECT_TRUE(g_testUi.errorLines.empty());
    EXPECT_EQ(g_session.exitCode, 0);
}

// An installation over older copies (ro.txt read-only), answered choice by choice
// as the replace dialog would be. Names are relative to the destination, with '/'.
struct ReplaceCase {
    const char* what;
    // Answers to the replace dialog, in order; by the cases, 1 is Yes, 2 No, 3 Yes to All, 4
    // Rename, 5 Cancel and 6 No to All.
    std::vector<int> choices;
    // Names typed for each Rename answer, taken in order; an empty one cancels that rename.
    std::vector<std::string> newNames;
    std::vector<std::string> asked;                           // names the question was shown for
    std::vector<std::pair<std::string, std::string>> after;  // every file afterwards and its content
    size_t refusals;  // typed names refused with a message
};

// Listed in sorted order, so it can be compared directly with TreeOf's sorted result when every
// old file survives.
const std::vector<std::pair<std::string, std::string>> kOldTree = {
    {"a.txt", "old a"}, {"ro.txt", "old ro"}, {"sub/b.txt", "old b"}};

std::string Native(std::string name) {
    for (char& c : name)
        if (c == '/') c = kSep;
    return name;
}

// The reverse of Native, for names the stub reports, so they compare with the cases' '/' names on
// every platform.
std::string Slashed(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// Lists every file below root+rel with its content, recursing into folders. Folders themselves are
// not listed, names use '/', and the result is sorted by name and then by content.
std::vector<std::pair<std::string, std::string>> TreeOf(const std::string& root, const std::string& rel = "") {
    std::vector<std::pair<std::string, std::string>> out;
    DirScanner scanner;
    std::string mask = root + Native(rel) + "*";
    scanner.SetSearchMask(mask.c_str());
    FoundFile found;
    while (scanner.NextFound(&found)) {
        // Only the name part of each found entry is kept and prefixed with rel, giving a path
        // relative to root.
        std::string name = rel + NamePart(found.name);
        if (found.isDirectory) {
            for (auto& sub : TreeOf(root, name + "/")) out.push_back(sub);
        } else {
            out.push_back({name, ReadWholeFile(root + Native(name))});
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Lets gtest print a failing parameter as its what text.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.what; }

class ExtractOverOldCopies : public testing::TestWithParam<ReplaceCase> {
protected:
    // Lays out kOldTree under folder/out/ and marks ro.txt read-only, so the Yes cases show that a
    // read-only file is replaced too.
    std::string MakeDestination(const TempFolder& folder) {
        std::string dest = folder / "out";
        dest += kSep;
        for (auto& f : kOldTree) {
            // Creates the folders on the file's path, such as sub for sub/b.txt, before the file
            // is written.
            CreateDirectoriesAlong((dest + Native(f.first)).c_str(), nullptr, true);
            std::ofstream(dest + Native(f.first), std::ios::binary) << f.second;
        }
        SetAttributesByName((dest + "ro.txt").c_str(), nullptr, kAttrReadOnly);
        return dest;
    }
    // The same three names as kOldTree with new contents, written with the archive's backslash
    // separator.
    const std::vector<Entry> entries = {{"a.txt", "new a"}, {"ro.txt", "new ro"}, {"sub\\b.txt", "new b"}};
};

TEST_P(ExtractOverOldCopies, DoesWhatWasAnswered) {
    const ReplaceCase& c = GetParam();
    ResetTestState();
    TempFolder folder;
    std::string archive = BuildArchive(folder, entries);
    std::string dest = MakeDestination(folder);
    // The stub answers the replace question from choices in order and records each name it was
    // asked about; messageBoxAnswer answers the refusal boxes.
    g_testUi.replaceByChoices = true;
    g_testUi.replaceChoices = c.choices;
    g_testUi.newNames = c.newNames;
    g_testUi.messageBoxAnswer = 1;

    ExtractOptions options;
    snprintf(options.destination, sizeof(options.destination), "%s", dest.c_str());
    ExtractContext context;
    ExtractFromArchive(context, options, archive.c_str());

    std::vector<std::string> asked;
    for (const std::string& name : g_testUi.replaceAsked) {
        // Every asked name must begin with the destination; it is then cut down to a relative '/'
        // name to compare with the case.
        ASSERT_EQ(name.compare(0, dest.size(), dest), 0) << name;
        asked.push_back(Slashed(name.substr(dest.size())));
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(TreeOf(dest), c.after);
    // Scans the whole temporary folder: apart from the archive, everything must lie under out/, so
    // no rename may write outside the destination.
    for (auto& file : TreeOf(folder.path + kSep))
        EXPECT_TRUE(file.first == "test.kez" || file.first.compare(0, 4, "out/") == 0)
            << file.first << " is outside the destination";
    EXPECT_EQ(g_testUi.messageBoxes.size(), c.refusals);
    EXPECT_TRUE(g_testUi.errorLines.empty());
    EXPECT_EQ(g_session.exitCode, 0);
    // No answer in these cases is Cancel, so the run must not be left in a cancelled state.
    EXPECT_EQ(g_session.runState, kRunning);
}

// Trace of choices 4,4,2,2 with names ro.txt and a2.txt: a.txt is renamed to ro.txt, which exists
// and is asked about again. It is then renamed to the free a2.txt, which receives "new a". In the
// refusal case the first five names each raise a message box. The empty name asks again without
// one, No keeps a.txt, and No to All at ro.txt ends the questions.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExtractOverOldCopies,
    testing::Values(
        ReplaceCase{"Yes each time, the read-only file included", {1, 1, 1}, {}, {"a.txt", "ro.txt", "sub/b.txt"},
                    {{"a.txt", "new a"}, {"ro.txt", "new ro"}, {"sub/b.txt", "new b"}}, 0},
        ReplaceCase{"No each time: all kept", {2, 2, 2}, {}, {"a.txt", "ro.txt", "sub/b.txt"}, kOldTree, 0},
        ReplaceCase{"Yes to All asks once", {3}, {}, {"a.txt"},
                    {{"a.txt", "new a"}, {"ro.txt", "new ro"}, {"sub/b.txt", "new b"}}, 0},
        ReplaceCase{"No to All asks once", {6}, {}, {"a.txt"}, kOldTree, 0},
        ReplaceCase{"Yes then No to All", {1, 6}, {}, {"a.txt", "ro.txt"},
                    {{"a.txt", "new a"}, {"ro.txt", "old ro"}, {"sub/b.txt", "old b"}}, 0},
        ReplaceCase{"a new name that exists is asked about, then a free one is taken",
                    {4, 4, 2, 2}, {"ro.txt", "a2.txt"}, {"a.txt", "ro.txt", "ro.txt", "sub/b.txt"},
                    {{"a.txt", "old a"}, {"a2.txt", "new a"}, {"ro.txt", "old ro"}, {"sub/b.txt", "old b"}}, 0},
        ReplaceCase{"a plain new name stays in the entry's folder",
                    {2, 2, 4}, {"c.txt"}, {"a.txt", "ro.txt", "sub/b.txt"},
                    {{"a.txt", "old a"}, {"ro.txt", "old ro"}, {"sub/b.txt", "old b"}, {"sub/c.txt", "new b"}}, 0},
        ReplaceCase{"a new name with a folder part is taken under the destination", {4, 2, 2}, {"other/a.txt"},
                    {"a.txt", "ro.txt", "sub/b.txt"},
                    {{"a.txt", "old a"}, {"other/a.txt", "new a"}, {"ro.txt", "old ro"}, {"sub/b.txt", "old b"}}, 0},
        ReplaceCase{"names that leave the destination or name a stream or device are refused and asked again",
                    {4, 4, 4, 4, 4, 4, 2, 6}, {"C:x.txt", "..\\x.txt", "/tmp/x.txt", "a.txt:s", "nul", ""},
                    {"a.txt", "a.txt", "a.txt", "a.txt", "a.txt", "a.txt", "a.txt", "ro.txt"}, kOldTree, 5},
        ReplaceCase{"a cancelled rename asks the same file again", {4, 1, 2, 2}, {""},
                    {"a.txt", "a.txt", "ro.txt", "sub/b.txt"},
                    {{"a.txt", "new a"}, {"ro.txt", "old ro"}, {"sub/b.txt", "old b"}}, 0}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return "case" + std::to_string(info.index); });

TEST(ExtractReplace, CancelEndsTheRunWith255AndLeavesTheOldFile) {
    TempFolder folder("replace_cancel");
    std::string archive = BuildArchive(folder, {{"fresh.txt", "fresh"}, {"a.txt", "new a"}, {"z.txt", "z"}});
    std::string dest = folder / "out";
    dest += kSep;
    // Runs in a child process. The Cancel answer (5) on a.txt must end the process with 255; if
    // extraction returned instead, ExitProcessNow(0) would exit with 0 and fail the check.
    auto run = [&] {
        ResetTestState();
        CreateDirectoriesAlong(dest.c_str(), nullptr, false);
        std::ofstream(dest + "a.txt", std::ios::binary) << "old a";
        g_testUi.replaceByChoices = true;
        g_testUi.replaceChoices = {5};
        ExtractOptions options;
        snprintf(options.destination, sizeof(options.destination), "%s", dest.c_str());
        ExtractContext context;
        ExtractFromArchive(context, options, archive.c_str());
        ExitProcessNow(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(255), "");
    // The child's files stay on disk: fresh.txt came before a.txt and was extracted, a.txt keeps
    // its old text, and z.txt, after it, was never written.
    EXPECT_EQ(TreeOf(dest),
              (std::vector<std::pair<std::string, std::string>>{{"a.txt", "old a"}, {"fresh.txt", "fresh"}}));
}

}  // namespace
