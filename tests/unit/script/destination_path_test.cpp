/*
 * Checks how a script's Path value becomes an install destination. A relative name is joined to
 * the Program Files folder. A value that starts with a drive, a backslash or ".\" stands alone.
 * Surrounding quotes are removed. PathValueNeedsProgramFiles must agree with whether the join
 * applies, long results are cut at kDestinationSize, and SavedPathName turns separators and colons
 * into percent signs.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "script/destination_path.h"
#include "script/script_actions.h"

namespace {

// One row: the Path value, the folder handed to the join, the destination expected and whether the
// value alone asks for Program Files.
struct DestinationCase {
    const char* value;
    const char* programFiles;  // null: could not be read
    const char* expected;
    bool needsProgramFiles;
};

TEST(DestinationFromPathValue, FormsOfThePathValue) {
    // Example: "Tools\App" with "C:\Program Files\" still gives one backslash between them. With
    // the folder null or empty the value is kept as written, and the flag stays true. "./Data"
    // counts as relative because only ".\" marks the current folder.
    const DestinationCase cases[] = {
        {"Tools\\App", "C:\\Program Files", "C:\\Program Files\\Tools\\App", true},
        {"Tools\\App", "C:\\Program Files\\", "C:\\Program Files\\Tools\\App", true},
        {"Tools\\App", nullptr, "Tools\\App", true},
        {"Tools\\App", "", "Tools\\App", true},
        {".\\Data", "C:\\Program Files", "Data", false},
        {"D:\\Data", "C:\\Program Files", "D:\\Data", false},
        {"\\Data", "C:\\Program Files", "\\Data", false},
        {"D:Data", "C:\\Program Files", "D:Data", false},
        {"\"C:\\My Apps\\Tool\"", "C:\\Program Files", "C:\\My Apps\\Tool", false},
        {"\"My Tool\"", "C:\\Program Files", "C:\\Program Files\\My Tool", true},
        {"\".\\Data\"", "C:\\Program Files", "Data", false},
        {"./Data", "C:\\PF", "C:\\PF\\./Data", true},  // only a backslash makes it relative
        {"", "C:\\PF", "C:\\PF\\", true},
        // The current folder itself.
        {".\\", "C:\\PF", ".", false},
        {"\".\\\"", "C:\\PF", ".", false},
        {"\"\"", nullptr, ".", true},
    };
    for (const DestinationCase& c : cases) {
        char out[kDestinationSize];
        DestinationFromPathValue(c.value, c.programFiles, out);
        EXPECT_STREQ(out, c.expected) << c.value;
        // The flag is judged from the value alone, so it can be true even in rows where the folder
        // was null.
        EXPECT_EQ(PathValueNeedsProgramFiles(c.value), c.needsProgramFiles) << c.value;
    }
}

TEST(DestinationFromPathValue, LongValueIsCutAtTheBuffer) {
    std::string value(4000, 'a');
    char out[kDestinationSize + 16];
    // The X bytes past kDestinationSize show that the cut result, kDestinationSize - 1 characters
    // and a terminator, writes nothing beyond the buffer.
    memset(out, 'X', sizeof(out));
    DestinationFromPathValue(value.c_str(), "C:\\PF", out);
    EXPECT_EQ(strlen(out), kDestinationSize - 1);
    EXPECT_EQ(std::string(out, 6), "C:\\PF\\");
    EXPECT_EQ(out[kDestinationSize], 'X');
}

// Each of '\', '/' and ':' becomes '%', so the drive's colon and the backslash after it give the
// two signs in "C%%Tools%App".
TEST(SavedPathName, SeparatorsAndColonsBecomePercentSigns) {
    const char* cases[][2] = {
        {"C:\\Tools\\App", "C%%Tools%App"},
        {"a/b\\c:d", "a%b%c%d"},
        {"Plain name", "Plain name"},
        {"", ""},
    };
    for (auto& c : cases) {
        char out[kDestinationSize];
        SavedPathName(c[0], out);
        EXPECT_STREQ(out, c[1]);
    }
    // Input longer than the buffer is cut to fit, not refused.
    std::string tooLong(3000, 'x');
    char out[kDestinationSize];
    SavedPathName(tooLong.c_str(), out);
    EXPECT_EQ(strlen(out), kDestinationSize - 1);
}

}  // namespace
