/*
 * Exercises the file-system layer: conversions between TimeFields and DOS values or file-time
 * values, ordering and clearing of times, creation of folders along a path, and removal of only
 * the folders that were made. It also covers attribute, time and delete calls by name, FullPathOf,
 * FindSingle, and listing with DirScanner. Files are written with DiskFile through MakeFile inside
 * a TempFolder. Only TimeFields is shared across calls; each test builds its own.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/time_fields.h"
#include "support/test_ui.h"
#include "support/temp_folder.h"

namespace {

// Content length comes from strlen, so content cannot hold a NUL byte.
void MakeFile(const std::string& name, const char* content) {
    DiskFile f;
    ASSERT_TRUE(f.Create(name.c_str(), nullptr));
    f.Write(content, (uint32_t)strlen(content));
    ASSERT_TRUE(f.Close());
}

TEST(TimeFields, DosFieldsBothWays) {
    TimeFields t;
    // DOS value 0 decodes to year 1980 with month and day 0, and encodes back to exactly 0.
    TimeFromDos(&t, 0);
    EXPECT_EQ(t.year, 1980);
    EXPECT_EQ(t.month, 0u);
    EXPECT_EQ(t.day, 0);
    EXPECT_EQ(TimeToDos(&t), 0u);

    // 2004-06-15 13:45:58
    uint32_t dos = (24u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 29u;
    // Decoding: year 1980 + 24 = 2004, and seconds are stored halved, so 29 becomes 58.
    TimeFromDos(&t, dos);
    EXPECT_EQ(t.year, 2004);
    EXPECT_EQ(t.month, 6u);
    EXPECT_EQ(t.day, 15);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 58u);
    EXPECT_EQ(TimeToDos(&t), dos);
    // 59 halves to 29, the same field as 58, so the encoded value does not change.
    t.second = 59;  // the odd second is lost
    EXPECT_EQ(TimeToDos(&t), dos);

    // 2000 is divisible by 400, so it is a leap year; 1900 is divisible by 100 but not by 400, so
    // it is not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2003));
}

TEST(TimeFields, FileTimeRoundTripAndOrder) {
    // 2004-06-15 about noon UTC, with sub-second units.
    FileTimeValue utc = U64ToFileTime(127317888000000000ULL + 1234567);
    TimeFields t;
    // The sub-second part, 1234567, must survive the trip into fields and back through both
    // TimeToFileTime and TimeToFileTime64.
    TimeFromFileTime(&t, &utc);
    EXPECT_EQ(t.year, 2004);
    EXPECT_EQ(t.subsecond, 1234567);
    FileTimeValue back;
    ASSERT_TRUE(TimeToFileTime(&t, &back));
    EXPECT_EQ(FileTimeToU64(back), FileTimeToU64(utc));
    EXPECT_EQ(TimeToFileTime64(&t), FileTimeToU64(utc));

    // One sub-second unit is enough to order two times; equal times count as not older.
    TimeFields later = t;
    later.subsecond++;
    EXPECT_TRUE(TimeNotOlder(&later, &t));
    EXPECT_FALSE(TimeNotOlder(&t, &later));
    EXPECT_TRUE(TimeNotOlder(&t, &t));
    TimeFields none;
    // A cleared time converts to 0 and counts as older than any time that is set.
    ClearTime(&none);
    EXPECT_EQ(TimeToFileTime64(&none), 0u);
    EXPECT_FALSE(TimeNotOlder(&none, &t));
}

TEST(Folders, CreatedAlongAPathOnce) {
    TempFolder dir;
    std::string file = dir / "a" + kSep + "b" + kSep + "c.txt";
    // With isFile true, the last component is a file name: "a" and "b" are made, and "c.txt" is
    // not.
    CreateDirectoriesAlong(file.c_str(), nullptr, true);
    EXPECT_TRUE(IsDirectoryAttribute(GetAttributes((dir / "a").c_str(), nullptr)));
    EXPECT_TRUE(IsDirectoryAttribute(GetAttributes((dir / "a" + kSep + "b").c_str(), nullptr)));
    EXPECT_FALSE(PathExists(file.c_str(), nullptr));

    std::string folder = dir / "x" + kSep + "y" + kSep;
    CreateDirectoriesAlong(folder.c_str(), nullptr, false);
    EXPECT_TRUE(IsDirectoryAttribute(GetAttributes((dir / "x" + kSep + "y").c_str(), nullptr)));

    std::string whole = dir / "p" + kSep + "q";
    CreateDirectoriesAlong(whole.c_str(), nullptr, false);
    EXPECT_TRUE(IsDirectoryAttribute(GetAttributes(whole.c_str(), nullptr)));

    // The wide path is walked when given.
    std::string wideText = dir / "w1" + kSep + "w2" + kSep + "f";
    WideChar wide[1024];
    ASSERT_TRUE(AnsiToWide(wideText.c_str(), wide, 1024));
    // When a wide path is given, it is walked.
    CreateDirectoriesAlong(wideText.c_str(), wide, true);
    EXPECT_TRUE(IsDirectoryAttribute(GetAttributes((dir / "w1" + kSep + "w2").c_str(), nullptr)));

    // A missing path yields kInvalidAttributes, which IsDirectoryAttribute rejects.
    EXPECT_EQ(GetAttributes((dir / "missing").c_str(), nullptr), kInvalidAttributes);
    EXPECT_FALSE(IsDirectoryAttribute(kInvalidAttributes));
}

// What was made for a file that then could not be created goes again; folders
// that were there before, or that hold something, stay.
TEST(Folders, MadeForAFailedFileAreTakenBack) {
    TempFolder dir;
    // No file system takes a name this long: the folders before it are made first.
    const std::string refused(300, 'n');
    MakeFile(dir / "kept", "");
    std::string kept = dir / "kept";
    // Each case creates folders, tries the file where isFile is set, and then removes only the
    // folders that were made.
    const struct {
        std::string path;
        bool isFile;
        std::string gone, stays;  // stays: empty when nothing is checked
    } cases[] = {
        {dir / "a" + kSep + "b" + kSep + refused, true, dir / "a", ""},
        {dir / "c" + kSep + "d" + kSep + refused, false, dir / "c", ""},
        {dir / "old" + kSep + "new" + kSep + refused, true, dir / "old" + kSep + "new", dir / "old"},
    };
    // "old" exists before its case runs, so it is not in that case's count and must stay.
    ASSERT_TRUE(CreateOneDirectory((dir / "old").c_str(), nullptr, 0));
    for (const auto& c : cases) {
        // made counts the folders this call created. In the third case, removing that many takes
        // "new" but leaves "old".
        size_t made = CreateDirectoriesAlong(c.path.c_str(), nullptr, c.isFile);
        DiskFile f;
        // For file cases, Create must fail on the overlong name. For the folder case the && stops
        // early, so Create is not called.
        ASSERT_FALSE(c.isFile && f.Create(c.path.c_str(), nullptr)) << c.path;
        RemoveDirectoriesAlong(c.path.c_str(), nullptr, made);
        EXPECT_FALSE(PathExists(c.gone.c_str(), nullptr)) << c.path;
        if (!c.stays.empty()) EXPECT_TRUE(PathExists(c.stays.c_str(), nullptr)) << c.path;
    }
    // A folder that holds a file is never removed, whatever the count says.
    std::string full = dir / "full" + kSep + "x" + kSep + refused;
    // "full" and "x" are made here; the file is added to "full" only afterwards.
    size_t made = CreateDirectoriesAlong(full.c_str(), nullptr, true);
    MakeFile(dir / "full" + kSep + "file", "1");
    RemoveDirectoriesAlong(full.c_str(), nullptr, made);
    EXPECT_FALSE(PathExists((dir / "full" + kSep + "x").c_str(), nullptr));
    EXPECT_TRUE(PathExists((dir / "full" + kSep + "file").c_str(), nullptr));
    EXPECT_TRUE(PathExists(kept.c_str(), nullptr));
}

#ifdef _WIN32
// Here '/' is not treated as a boundary, so no folder "m" may appear.
TEST(Folders, ForwardSlashesAreNoBoundaryOnWindows) {
    TempFolder dir;
    std::string path = dir.path + "\\m/n";
    CreateDirectoriesAlong(path.c_str(), nullptr, false);
    EXPECT_FALSE(PathExists((dir / "m").c_str(), nullptr));
}
#endif

TEST(NamedFiles, AttributesTimesAndDeletion) {
    ResetTestState();
    TempFolder dir;
    std::string name = dir / "f.txt";
    MakeFile(name, "12345");
    EXPECT_TRUE(SetAttributesByName(name.c_str(), nullptr, kAttrReadOnly));
    EXPECT_NE(GetAttributes(name.c_str(), nullptr) & kAttrReadOnly, 0u);
    EXPECT_TRUE(ClearAttributes(name.c_str(), nullptr));
    EXPECT_EQ(GetAttributes(name.c_str(), nullptr) & kAttrReadOnly, 0u);

    TimeFields when;
    // Decodes to year 1980 + 20 = 2000 and seconds 5 * 2 = 10.
    TimeFromDos(&when, (20u << 25) | (3u << 21) | (7u << 16) | (8u << 11) | (9u << 5) | 5u);  // 2000-03-07 08:09:10
    // Only the first time is given; FindSingle then reports the same DOS time.
    SetTimesByName(name.c_str(), &when, nullptr, nullptr);
    FoundFile found;
    ASSERT_TRUE(FindSingle(name.c_str(), &found));
    EXPECT_EQ(found.dosTime, TimeToDos(&when));
    EXPECT_EQ(found.size, 5u);
    EXPECT_FALSE(found.isDirectory);

    // A folder's times are set too, and a read-only one stays read-only.
    std::string folder = dir / "sub";
    ASSERT_TRUE(CreateOneDirectory(folder.c_str(), nullptr, 0));
    SetAttributesByName(folder.c_str(), nullptr, kAttrReadOnly);
    uint32_t before = GetAttributes(folder.c_str(), nullptr);
    SetTimesByName(folder.c_str(), &when, nullptr, nullptr);
    // Setting times must not change a folder's attributes, including read-only.
    EXPECT_EQ(GetAttributes(folder.c_str(), nullptr), before);
    ASSERT_TRUE(FindSingle(folder.c_str(), &found));
    EXPECT_TRUE(found.isDirectory);
    EXPECT_EQ(found.dosTime, TimeToDos(&when));
    SetAttributesByName(folder.c_str(), nullptr, 0);

    EXPECT_FALSE(CreateOneDirectory(folder.c_str(), nullptr, 0));  // exists already
    EXPECT_TRUE(DeleteByName(name.c_str(), nullptr));
    EXPECT_FALSE(PathExists(name.c_str(), nullptr));
    EXPECT_FALSE(DeleteByName(name.c_str(), nullptr));

    DiskFile f;
    ASSERT_TRUE(f.Create((dir / "t.bin").c_str(), nullptr));
    TimeFields modified = when;
    // The sub-second part is zeroed; the DOS time still matches when's.
    modified.subsecond = 0;
    EXPECT_TRUE(f.SetTimes(&modified, nullptr, nullptr));
    ASSERT_TRUE(f.Close());
    ASSERT_TRUE(FindSingle((dir / "t.bin").c_str(), &found));
    EXPECT_EQ(found.dosTime, TimeToDos(&when));
}

TEST(FullPathOf, MakesRelativeNamesAbsolute) {
    char out[1024];
    // The relative name is placed under the current folder, so the result differs from it but ends
    // in "rel.txt".
    FullPathOf("rel.txt", out);
    EXPECT_NE(strcmp(out, "rel.txt"), 0);
    EXPECT_STREQ(out + strlen(out) - 7, "rel.txt");
#ifndef _WIN32
    // "." and ".." are resolved in the text, giving "/a/c", even though none of these folders
    // exist.
    FullPathOf("/a/./b/../c", out);
    EXPECT_STREQ(out, "/a/c");
#else
    FullPathOf("c:\\a\\.\\b\\..\\c", out);
    EXPECT_STREQ(out, "c:\\a\\c");
#endif
}

TEST(FindSingle, PlainNamesOnly) {
    TempFolder dir;
    std::string name = dir / "Data.Bin";
    MakeFile(name, "abc");
    FoundFile found;
    // Wildcards are refused, so '*' and '?' find nothing even though a match exists.
    EXPECT_FALSE(FindSingle((dir / "*.bin").c_str(), &found));
    EXPECT_FALSE(FindSingle((dir / "Data.Bi?").c_str(), &found));
    EXPECT_FALSE(FindSingle((dir / "absent").c_str(), &found));
    ASSERT_TRUE(FindSingle(name.c_str(), &found));
    // found.name holds the path as it was given, and found.size holds the file's size.
    EXPECT_EQ(std::string(found.name), name);
    EXPECT_EQ(found.wideName[0], 0);  // plain ASCII adds nothing
    EXPECT_EQ(found.size, 3u);
}

TEST(DirScanner, ListsMatchesButNotTheDotEntries) {
    TempFolder dir;
    MakeFile(dir / "one.txt", "1");
    MakeFile(dir / "two.txt", "22");
    MakeFile(dir / "other.log", "x");
    CreateOneDirectory((dir / "sub.txt").c_str(), nullptr, 0);
    CreateOneDirectory((dir / "empty").c_str(), nullptr, 0);

    DirScanner scanner;
    // "*.txt" matches two files and the folder "sub.txt"; every name comes back prefixed with the
    // folder and a separator.
    scanner.SetSearchMask((dir / "*.txt").c_str());
    FoundFile found;
    int files = 0, folders = 0;
    while (scanner.NextFound(&found)) {
        std::string n(found.name);
        EXPECT_EQ(n.substr(0, dir.path.size() + 1), dir.path + kSep) << n;
        EXPECT_EQ(n.substr(n.size() - 4), ".txt") << n;
        (found.isDirectory ? folders : files)++;
    }
    EXPECT_EQ(files, 2);
    EXPECT_EQ(folders, 1);

    DirScanner onlyDots;
    onlyDots.SetSearchMask((dir / "empty" + kSep + "*").c_str());
    // A folder holding only "." and ".." yields nothing, and a scanner with no mask set yields
    // nothing either.
    EXPECT_FALSE(onlyDots.NextFound(&found));

    DirScanner noMask;
    EXPECT_FALSE(noMask.NextFound(&found));
}

TEST(DirScanner, KeepsTheWideNameOfANonAsciiFile) {
    TempFolder dir;
    std::string folder = dir.path + kSep;
    WideChar wide[1024];
    ASSERT_TRUE(AnsiToWide(folder.c_str(), wide, 1024));
    const WideChar tail[] = {0x0436, '.', 'd', 'a', 't', 0};  // Cyrillic zhe
    WideAppend(wide, tail);
    {
        DiskFile f;
        ASSERT_TRUE(f.Create(nullptr, wide));
        ASSERT_TRUE(f.Close());
    }
    DirScanner scanner;
    scanner.SetSearchMask((dir / "*.dat").c_str());
    FoundFile found;
    // For a non-ASCII name the wide form is kept in full and the narrow form is not empty; the
    // wide form alone is enough to find the file.
    ASSERT_TRUE(scanner.NextFound(&found));
    EXPECT_EQ(WideLength(found.wideName), WideLength(wide));
    EXPECT_NE(found.name[0], 0);
    EXPECT_TRUE(PathExists(nullptr, found.wideName));
}

}  // namespace
