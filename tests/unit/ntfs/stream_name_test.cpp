// Where a stored stream may be written, and which security descriptors are whole
// enough to hand to the system.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/security_descriptor.h"
#include "archive/stream_name.h"

namespace {

// Hands MakeStreamPath a zero-terminated copy of the file name but the stream's units with their
// count and no terminator, so a zero unit inside the stream name still reaches the check. The path
// comes back only when the result is kStreamPathMade; any refusal yields an empty string.
std::u16string Path(const std::u16string& file, const std::u16string& stream, StreamPathResult* result) {
    // Read back as a zero-terminated string, and only when a path was made.
    WideChar out[kStreamPathUnits];
    std::vector<WideChar> name(file.begin(), file.end());
    name.push_back(0);
    *result = MakeStreamPath(name.data(), (const WideChar*)stream.data(), stream.size(), out);
    return *result == kStreamPathMade ? std::u16string((const char16_t*)out) : u"";
}

struct PathCase {
    const char* what;
    std::u16string file;
    std::u16string stream;
    StreamPathResult result;
    std::u16string path;
};

class StreamPath : public testing::TestWithParam<PathCase> {};

// A refused case must also give no path, which Path reports as the empty string.
TEST_P(StreamPath, MadeOrRefused) {
    const PathCase& c = GetParam();
    StreamPathResult result;
    std::u16string path = Path(c.file, c.stream, &result);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_TRUE(path == c.path) << c.what;
}

// Cases are named by index because their descriptions hold spaces and symbols that test names may
// not contain. A one-unit file name gets ".\\" in front so that "a:s" is not read as a drive.
INSTANTIATE_TEST_SUITE_P(
    Names, StreamPath,
    testing::Values(
        PathCase{"plain name", u"dir\\a.txt", u":notes", kStreamPathMade, u"dir\\a.txt:notes"},
        PathCase{"with the data type", u"a.txt", u":notes:$DATA", kStreamPathMade, u"a.txt:notes:$DATA"},
        PathCase{"type in any case", u"a.txt", u":n:$data", kStreamPathMade, u"a.txt:n:$data"},
        PathCase{"one-character file is not a drive", u"a", u":s", kStreamPathMade, u".\\a:s"},
        PathCase{"dots inside a name", u"a.txt", u":v1.2", kStreamPathMade, u"a.txt:v1.2"},
        // Everything below would leave the file, name another file or its own data.
        PathCase{"separators climbing out", u"a.txt", u"\\..\\..\\evil.exe", kStreamNameRefused, u""},
        PathCase{"a name that climbs", u"a.txt", u":x\\..\\..\\evil", kStreamNameRefused, u""},
        PathCase{"forward slash", u"a.txt", u":x/../evil", kStreamNameRefused, u""},
        PathCase{"no leading colon", u"a.txt", u"evil.exe", kStreamNameRefused, u""},
        PathCase{"empty name", u"a.txt", u":", kStreamNameRefused, u""},
        PathCase{"the file's own data", u"a.txt", u"::$DATA", kStreamNameRefused, u""},
        PathCase{"another type", u"a.txt", u":i:$INDEX_ALLOCATION", kStreamNameRefused, u""},
        PathCase{"a second colon", u"a.txt", u":a:b", kStreamNameRefused, u""},
        PathCase{"a drive after the colon", u"a.txt", u":c:\\evil", kStreamNameRefused, u""},
        PathCase{"control character", u"a.txt", std::u16string(u":a\x01"), kStreamNameRefused, u""},
        PathCase{"zero unit", u"a.txt", std::u16string(u":a\0b", 4), kStreamNameRefused, u""},
        PathCase{"dots only", u"a.txt", u":..", kStreamNameRefused, u""},
        PathCase{"dots and spaces only", u"a.txt", u": . ", kStreamNameRefused, u""},
        PathCase{"no file name", u"", u":s", kStreamNameRefused, u""}),
    [](const testing::TestParamInfo<PathCase>& info) { return "case" + std::to_string(info.index); });

// File name length plus stream units: 1023 fits; the file object keeps no more,
// and from 1026 on the path is too long in any case.
TEST(StreamPathLength, LimitAtWhatTheFileObjectKeeps) {
    // Lengths are in units, and the stream length counts its leading colon. 1000 + 23 gives 1023
    // units; a one-unit file also gains the two-unit prefix, so 1 + 1020 is 1023 as well, and 1 +
    // 1021 is refused.
    struct Case {
        size_t fileLength;
        size_t streamLength;
        StreamPathResult result;
    } cases[] = {
        {1000, 23, kStreamPathMade},   {1000, 24, kStreamPathTooLong}, {1000, 25, kStreamPathTooLong},
        {1000, 26, kStreamPathTooLong}, {1, 1020, kStreamPathMade},     {1, 1021, kStreamPathTooLong},
    };
    for (const Case& c : cases) {
        std::u16string file(c.fileLength, u'f');
        // The colon plus streamLength - 1 further units, so the whole name is streamLength units.
        std::u16string stream = u":" + std::u16string(c.streamLength - 1, u's');
        StreamPathResult result;
        std::u16string path = Path(file, stream, &result);
        EXPECT_EQ(result, c.result) << c.fileLength << " + " << c.streamLength;
        // Every made path in these cases is exactly at the 1023-unit limit.
        if (result == kStreamPathMade) EXPECT_EQ(path.size(), 1023u);
    }
    // Too long is said before the name is looked at.
    StreamPathResult result;
    // 1020 + 15 units is too long, and the name would also be refused; the result shows that the
    // length check runs first.
    Path(std::u16string(1020, u'f'), u"\\..\\..\\evil.exe", &result);
    EXPECT_EQ(result, kStreamPathTooLong);
}

// Owner S-1-1-0 at 20, an empty DACL at 32.
std::vector<uint8_t> SmallDescriptor() {
    return {1, 0, 0x04, 0x80, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
            1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 8, 0, 0, 0, 0, 0};
}

// Each case changes one byte of the 40-byte descriptor and may pass a smaller size. Byte 2 clears
// the DACL-present flag and byte 3 the self-relative flag, byte 4 is the owner offset, byte 16 the
// DACL offset, byte 21 the owner's sub-authority count and byte 34 the DACL size. Nine is one more
// than the 8 bytes left after offset 32, and 60 lies past the end.
TEST(SecurityDescriptor, WholeOnlyWhenEveryPartLiesInside) {
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        size_t size;
        bool whole;
    } cases[] = {
        {"as made", 0, 1, 40, true},
        {"cut short", 0, 1, 39, false},
        {"header only", 0, 1, 20, false},
        {"not self-relative", 3, 0x00, 40, false},
        {"other revision", 0, 2, 40, false},
        {"owner past the end", 4, 200, 40, false},
        {"owner inside the header", 4, 4, 40, false},
        {"too many sub-authorities", 21, 16, 40, false},
        {"DACL larger than what is left", 34, 9, 40, false},
        {"DACL offset past the end", 16, 60, 40, false},
        {"DACL not present: its offset is not followed", 2, 0x00, 40, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = SmallDescriptor();
        d[c.at] = c.value;
        // In this case only, the DACL offset is also sent past the end to 200. With the present
        // flag cleared the check must not follow that offset, so the descriptor stays whole.
        if (c.what == std::string("DACL not present: its offset is not followed")) d[16] = 200;
        EXPECT_EQ(IsWholeSecurityDescriptor(d.data(), c.size), c.whole) << c.what;
    }
}

}  // namespace
