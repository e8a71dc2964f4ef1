/*
 * Tests three groups of script helpers. FirstFreeNumberedName puts the lowest free decimal number
 * between a prefix and a suffix, and asks a callback whether each candidate is taken.
 * SplitTempQuestion splits a value into a question and a title. DeleteMaskOf, IsRootFolder and
 * IsDeleteMaskAllowed build a delete mask inside a destination folder and vet it. The
 * FirstFreeNumberedName cases share g_taken and set it before each call.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "script/delete_mask.h"
#include "script/numbered_name.h"
#include "script/temp_question.h"

namespace {

// Names the fake existence check reports as taken. It lives for the whole test process, so each
// test assigns it before use.
std::set<std::string> g_taken;
// Callback handed to FirstFreeNumberedName; its answer decides which numbers are skipped.
bool Taken(const char* name) { return g_taken.count(name) != 0; }

TEST(FirstFreeNumberedName, SkipsNamesInUse) {
    char out[64];
    g_taken = {};
    ASSERT_TRUE(FirstFreeNumberedName("C:\\Temp\\KezSFX", "", Taken, out, sizeof(out)));
    EXPECT_STREQ(out, "C:\\Temp\\KezSFX0");
    // With 0, 1 and 3 taken the result is 2: the search stops at the lowest gap, not after the
    // highest taken number.
    g_taken = {"C:\\Temp\\KezSFX0", "C:\\Temp\\KezSFX1", "C:\\Temp\\KezSFX3"};
    ASSERT_TRUE(FirstFreeNumberedName("C:\\Temp\\KezSFX", "", Taken, out, sizeof(out)));
    EXPECT_STREQ(out, "C:\\Temp\\KezSFX2");
    // The number goes between prefix "f." and suffix ".tmp", so with 0 taken the answer is
    // "f.1.tmp".
    g_taken = {"f.0.tmp"};
    ASSERT_TRUE(FirstFreeNumberedName("f.", ".tmp", Taken, out, sizeof(out)));
    EXPECT_STREQ(out, "f.1.tmp");
}

TEST(FirstFreeNumberedName, RefusesWhatDoesNotFit) {
    char out[12];
    g_taken = {"name.9.tmp"};
    // Names 0 through 9 are all taken, so the first free number needs two digits: 10.
    for (int i = 0; i < 9; i++) g_taken.insert("name." + std::to_string(i) + ".tmp");
    // Filled with 'X' so the comparison below sees only bytes the call wrote, terminator included.
    memset(out, 'X', sizeof(out));
    // "name.10.tmp" needs 12 bytes with its terminator: fits exactly; "name.xx0.tmp" does not.
    ASSERT_TRUE(FirstFreeNumberedName("name.", ".tmp", Taken, out, sizeof(out)));
    EXPECT_STREQ(out, "name.10.tmp");
    // The shortest candidate, "name.xx0.tmp", needs 13 bytes with its terminator against 12
    // available, so the call fails instead of cutting the name.
    EXPECT_FALSE(FirstFreeNumberedName("name.xx", ".tmp", Taken, out, sizeof(out)));
}

TEST(SplitTempQuestion, QuestionTitleAndEscapes) {
    const char* cases[][5] = {
        // value, field 1, field 2, question, title
        {"Continue?@Setup", "Continue?@Setup", "", "Continue?", "Setup"},
        {"\"Line one\\nLine two\",Question", "Line one\\nLine two", "Question", "Line one\nLine two", "Question"},
        {"Path C:\\\\Temp\\\\x?@T", "Path C:\\\\Temp\\\\x?@T", "", "Path C:\\Temp\\x?", "T"},
        // With a comma the at sign is ordinary text.
        {"Mail a@b?,Title", "Mail a@b?", "Title", "Mail a@b?", "Title"},
        // An empty title after the at sign falls back to the fields.
        {"Go?@", "Go?@", "", "Go?@", ""},
        {"Only a question", "Only a question", "", "Only a question", ""},
        {"Odd \\x\\", "Odd \\x\\", "", "Odd \\x\\", ""},
    };
    for (auto& c : cases) {
        char question[4096], title[4096];
        // The value is c[0] and the two comma fields are c[1] and c[2]. With no second field, an
        // at sign splits question from title and "\\n" and "\\\\" become a line end and a
        // backslash. An unknown escape such as "\\x" stays as written.
        SplitTempQuestion(c[0], c[1], c[2], question, title, sizeof(question));
        EXPECT_STREQ(question, c[3]) << c[0];
        EXPECT_STREQ(title, c[4]) << c[0];
    }
}

TEST(SplitTempQuestion, LongTextsAreCut) {
    // 100 'q', an at sign and 100 't', far longer than the 32-byte size passed below.
    std::string value = std::string(100, 'q') + "@" + std::string(100, 't');
    // Four bytes larger than the size given to the call, so any write past 32 would change the 'X'
    // bytes checked at the end.
    char question[32 + 4], title[32 + 4];
    memset(question, 'X', sizeof(question));
    memset(title, 'X', sizeof(title));
    SplitTempQuestion(value.c_str(), value.c_str(), "", question, title, 32);
    // Each part is cut to 31 characters plus a terminator, so 32 bytes in all.
    EXPECT_EQ(std::string(question), std::string(31, 'q'));
    EXPECT_EQ(std::string(title), std::string(31, 't'));
    EXPECT_EQ(question[32], 'X');
    EXPECT_EQ(title[32], 'X');
}

TEST(DeleteMask, MaskAndRootGuard) {
    char mask[kDeleteMaskSize];
    ASSERT_TRUE(DeleteMaskOf("C:\\Dest", "*.tmp", mask));
    EXPECT_STREQ(mask, "C:\\Dest\\*.tmp");
    // The root "C:\\" already ends in a backslash, so none is added: "C:\\old", not "C:\\\\old".
    ASSERT_TRUE(DeleteMaskOf("C:\\", "old", mask));
    EXPECT_STREQ(mask, "C:\\old");
    // kDeleteMaskSize characters alone leave no room for the folder and the terminator, so the
    // call refuses.
    std::string longValue(kDeleteMaskSize, 'v');
    EXPECT_FALSE(DeleteMaskOf("C:\\Dest", longValue.c_str(), mask));

    const struct {
        const char* folder;
        bool root;
    } cases[] = {
        {"C:\\", true},          {"C:", true},          {"\\\\srv\\share", true}, {"\\\\srv\\share\\", true},
        {"C:\\Dest", false},     {"\\\\srv\\share\\d", false}, {"/home/u", false},
    };
    // A drive with or without its backslash and a UNC share with or without a trailing backslash
    // count as roots; a folder below them and "/home/u" do not.
    for (auto& c : cases) EXPECT_EQ(IsRootFolder(c.folder), c.root) << c.folder;
}

TEST(DeleteMask, ActsOnlyInsideTheDestination) {
    const struct {
        const char* value;
        bool allowed;
    } cases[] = {
        {"*.tmp", true},        {"old", true},         {"sub\\*.log", true},  {".\\*.bak", true},
        {"a..b\\c", true},     {"..\\*", false},     {"..\\..\\*", false}, {"sub\\..\\..\\x", false},
        {"..", false},          {"a/../../x", false},  {"\\Windows", false}, {"/x", false},
        {"C:\\*", false},      {"C:*", false},        {"\\\\srv\\share\\*", false},
        {".. \\*", false},     {"...\\*", false},    {"f:stream", false},
        // The wildcard applies to the last component only; the folder itself is not a mask.
        {"*\\x", false},       {"s?b\\*", false},    {".", false},           {"sub\\", false},
    };
    // Only relative values that stay below the destination pass. Refused: any ".." component,
    // including forms such as ".. " and "..." that Windows trims to "..", absolute, drive or UNC
    // paths, a colon, a wildcard before the last component, "." and a trailing backslash. "a..b"
    // is an ordinary name.
    for (auto& c : cases) EXPECT_EQ(IsDeleteMaskAllowed(c.value), c.allowed) << c.value;
}

}  // namespace
