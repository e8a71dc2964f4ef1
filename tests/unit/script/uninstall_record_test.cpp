/*
 * Tests the uninstall record. Entries are added with a kind and a value, then sorted and written
 * as text under a header line, then parsed back. Text and Parse wrap RecordText and ParseRecord.
 * Each record is set up with InitRecord and released with FreeRecord. Parsing into a record that
 * already holds entries merges into it, which the upgrade test relies on. A damaged text adds
 * nothing at all.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "script/uninstall_record.h"

namespace {

// RecordText returns a heap buffer and writes its length through length. The text is copied out
// and the buffer freed with free.
std::string Text(const UninstallRecord& record) {
    size_t length = 0;
    char* text = RecordText(&record, &length);
    std::string result(text, length);
    free(text);
    return result;
}

RecordStatus Parse(const std::string& text, UninstallRecord* record, size_t* bad) {
    return ParseRecord(text.data(), text.size(), record, bad);
}

// The header line. A different version number or extra characters after it make the text no record
// at all.
const char kHeader[] = "Mosk SFX uninstall record 1\n";

TEST(UninstallRecord, WrittenSortedOnceAndReadBack) {
    UninstallRecord record;
    InitRecord(&record);
    ASSERT_TRUE(AddRecordEntry(&record, kRecordFile, "bin/tools.exe"));
    ASSERT_TRUE(AddRecordEntry(&record, kRecordFolder, "bin"));
    ASSERT_TRUE(AddRecordEntry(&record, kRecordFile, "readme.txt"));
    ASSERT_TRUE(AddRecordEntry(&record, kRecordShortcut, "PA Acme\\Acme Tools.lnk"));
    ASSERT_TRUE(AddRecordEntry(&record, kRecordShortcutFolder, "PA Acme"));
    ASSERT_TRUE(AddRecordEntry(&record, kRecordKey, "HKCU Acme Tools"));
    // The saved-path value is stored and written back verbatim, percent signs included.
    ASSERT_TRUE(AddRecordEntry(&record, kRecordSavedPath, "C%%Program Files%Acme"));
    ASSERT_TRUE(AddRecordEntry(&record, kRecordDestinationMade, "2"));
    // The same file with a backslash instead of a slash. The expected text holds "file
    // bin\\tools.exe" once: the slash becomes a backslash and the duplicate is dropped.
    ASSERT_TRUE(AddRecordEntry(&record, kRecordFile, "bin\\tools.exe"));  // the same file again
    // Sorting goes by the kind's word, then by the value's bytes. So "Zeichen" (Z is 0x5A) comes
    // before "bin" (b is 0x62).
    ASSERT_TRUE(AddRecordEntry(&record, kRecordFile, "Zeichen \xC3\xA4\xE2\x82\xAC.txt"));
    SortRecord(&record);
    const std::string expected = std::string(kHeader) +
                                 "destination-made 2\n"
                                 "file Zeichen \xC3\xA4\xE2\x82\xAC.txt\n"
                                 "file bin\\tools.exe\n"
                                 "file readme.txt\n"
                                 "folder bin\n"
                                 "key HKCU Acme Tools\n"
                                 "saved-path C%%Program Files%Acme\n"
                                 "shortcut PA Acme\\Acme Tools.lnk\n"
                                 "shortcut-folder PA Acme\n";
    EXPECT_EQ(Text(record), expected);

    UninstallRecord read;
    InitRecord(&read);
    // Starts at 99 so the check below shows a successful parse sets it to 0.
    size_t bad = 99;
    // Read as written, and as an editor may save it (CR LF, a byte-order mark).
    std::string crlf = "\xEF\xBB\xBF";
    // Each LF becomes CR LF behind a UTF-8 byte-order mark. Both forms must write back exactly as
    // expected.
    for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {expected, crlf}) {
        // Emptied before each parse so the second text does not merge into what the first one
        // added.
        FreeRecord(&read);
        ASSERT_EQ(Parse(text, &read, &bad), kRecordOk);
        EXPECT_EQ(bad, 0u);
        EXPECT_EQ(Text(read), expected);
    }
    const char* value;
    // Entries are indexed in sorted order: 0 is destination-made, 2 is the second file line, 8 the
    // last line.
    EXPECT_EQ(EntryKind(&read, 0, &value), kRecordDestinationMade);
    EXPECT_STREQ(value, "2");
    EXPECT_EQ(EntryKind(&read, 2, &value), kRecordFile);
    EXPECT_STREQ(value, "bin\\tools.exe");
    EXPECT_EQ(EntryKind(&read, 8, &value), kRecordShortcutFolder);
    EXPECT_STREQ(value, "PA Acme");
    FreeRecord(&record);
    FreeRecord(&read);
}

TEST(UninstallRecord, UpgradeMergeKeepsEveryFileOnce) {
    const std::string v1 = std::string(kHeader) +
                           "file a.txt\nfile old.dll\nfolder old\nfile old\\x.txt\nkey HKCU Acme 1\n";
    const std::string v2 = std::string(kHeader) + "file a.txt\nfile new.dll\nkey HKCU Acme\n";
    UninstallRecord record;
    InitRecord(&record);
    size_t bad;
    ASSERT_EQ(Parse(v1, &record, &bad), kRecordOk);
    // Parsed into the same record as v1, so its entries join v1's: a.txt stays once.
    ASSERT_EQ(Parse(v2, &record, &bad), kRecordOk);
    SortRecord(&record);
    // The keys "HKCU Acme" and "HKCU Acme 1" are distinct values, so both are kept, the shorter
    // first.
    EXPECT_EQ(Text(record), std::string(kHeader) +
                                "file a.txt\nfile new.dll\nfile old.dll\nfile old\\x.txt\nfolder old\n"
                                "key HKCU Acme\nkey HKCU Acme 1\n");
    FreeRecord(&record);
}

TEST(UninstallRecord, LinesThatNameSomethingOutsideAreDamage) {
    const struct {
        const char* line;
    } cases[] = {
        {"file ..\\outside.txt"},
        {"file bin\\..\\..\\outside.txt"},
        {"file bin/../../outside.txt"},
        {"folder .."},
        {"file ...\\x"},
        {"file .. \\x"},  // Windows trims a component's trailing spaces and dots
        {"folder bin\\. .\\.."},
        {"file C:\\Windows\\win.ini"},
        {"file \\Windows\\win.ini"},
        {"file \\\\server\\share\\x"},
        {"file /etc/passwd"},
        {"file a.txt:stream"},
        {"file bin\\\\x"},
        {"file bin\\"},
        {"file "},
        {"file a\tb"},
        {"shortcut P ..\\..\\Desktop\\x.lnk"},
        {"shortcut P Acme\\tools.exe"},  // only shortcuts are removed there
        {"shortcut X Acme\\x.lnk"},
        {"shortcut-folder P C:\\Users"},
        {"key HKCU Run\\..\\Other"},
        {"key HKCR Acme"},
        {"key HKCU "},
        {"registry HKCU Acme"},
        // Counts folders above the record's own: one digit from 1, nothing else.
        {"destination-made 0"},
        {"destination-made 10"},
        {"destination-made ..\\x"},
        {"destination-made "},
        {"file"},
    };
    for (auto& c : cases) {
        UninstallRecord record;
        InitRecord(&record);
        size_t bad = 0;
        std::string text = std::string(kHeader) + "file good.txt\n" + c.line + "\nfile later.txt\n";
        EXPECT_EQ(Parse(text, &record, &bad), kRecordDamaged) << c.line;
        EXPECT_EQ(bad, 3u) << c.line;
        // The valid line before the damage is not kept either: a damaged record is taken whole or
        // not at all.
        EXPECT_EQ(record.count, 0u) << "nothing of a damaged record is taken: " << c.line;
        FreeRecord(&record);
    }
}

TEST(UninstallRecord, OtherFilesAreNoRecord) {
    // An empty text, a version-2 header, a missing header and a header with extra characters all
    // count as no record, not as a damaged one.
    for (const char* text : {"", "Mosk SFX uninstall record 2\nfile a\n", "file a.txt\n", "Mosk SFX uninstall record 1x"}) {
        UninstallRecord record;
        InitRecord(&record);
        size_t bad = 0;
        EXPECT_EQ(Parse(text, &record, &bad), kRecordNotRecord) << text;
        FreeRecord(&record);
    }
}

TEST(UninstallRecord, WriterRefusesWhatTheReaderWould) {
    UninstallRecord record;
    InitRecord(&record);
    // The writer applies the reader's rules: a parent reference, a drive path and a 3000-character
    // value are refused, and the record stays empty.
    EXPECT_FALSE(AddRecordEntry(&record, kRecordFile, "..\\x"));
    EXPECT_FALSE(AddRecordEntry(&record, kRecordFolder, "D:\\x"));
    EXPECT_FALSE(AddRecordEntry(&record, kRecordFile, std::string(3000, 'a').c_str()));
    EXPECT_EQ(record.count, 0u);
    FreeRecord(&record);
}

}  // namespace
