// The names W calls are given: plain while the full path fits the plain form,
// else the tidied full path behind the \\?\ prefix, which needs no long-path
// opt-in of the system.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/win32/name_pair_win32.h"
#include "support/temp_folder.h"

namespace {

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(LongNames, PrefixedOnlyWhenTooLongForThePlainForm) {
    const std::string part(60, 'p');
    const std::string deep = part + "\\" + part + "\\" + part + "\\" + part + "\\" + part;  // 304 characters
    const struct {
        std::string narrow;    // empty: none given
        std::string wide;      // empty: none given
        std::string expected;  // empty: the A call; "=": the wide name as given
    } cases[] = {
        {"C:\\short\\name.txt", "", ""},
        {"", "C:\\short\\name.txt", "="},
        {"", "\\\\?\\C:\\" + deep, "="},
        {"", "C:\\" + deep, "\\\\?\\C:\\" + deep},
        {"C:\\" + deep, "", "\\\\?\\C:\\" + deep},
        {"", "C:\\x/../" + deep, "\\\\?\\C:\\" + deep},
        {"", "\\\\srv\\share\\" + deep, "\\\\?\\UNC\\srv\\share\\" + deep},
    };
    for (const auto& c : cases) {
        std::wstring wide = W(c.wide);
        WCHAR buffer[kCallNameUnits];
        const WCHAR* got = WideCallName(c.narrow.empty() ? nullptr : c.narrow.c_str(),
                                        c.wide.empty() ? nullptr : (const WideChar*)wide.c_str(), buffer);
        if (c.expected.empty()) {
            EXPECT_EQ(got, nullptr) << c.narrow;
        } else if (c.expected == "=") {
            EXPECT_EQ(got, (const WCHAR*)wide.c_str()) << c.wide.substr(0, 20);
        } else {
            ASSERT_NE(got, nullptr) << c.wide.substr(0, 20);
            EXPECT_EQ(std::wstring(got), W(c.expected)) << c.wide.substr(0, 20);
        }
    }
}

// A short relative name under a long current folder is long too; files and
// folders are made and found by it.
TEST(LongNames, RelativeNameUnderALongCurrentFolder) {
    TempFolder dir;
    std::string folder = dir.path;
    for (int i = 0; i < 5; i++) folder += "\\" + std::string(50, (char)('a' + i));
    ASSERT_GT(folder.size(), (size_t)MAX_PATH);
    CreateDirectoriesAlong(folder.c_str(), nullptr, false);
    ASSERT_TRUE(IsDirectoryAttribute(GetAttributes(folder.c_str(), nullptr)));
    WCHAR saved[1024];
    GetCurrentDirectoryW(1024, saved);
    ASSERT_TRUE(SetCurrentDirectoryW(W(folder).c_str()));
    WCHAR buffer[kCallNameUnits];
    const WCHAR* got = WideCallName("sub\\f.txt", nullptr, buffer);
    std::wstring want = W("\\\\?\\" + folder + "\\sub\\f.txt");
    bool matches = got != nullptr && want == got;
    CreateDirectoriesAlong("sub\\f.txt", nullptr, true);
    bool made = IsDirectoryAttribute(GetAttributes("sub", nullptr));
    SetCurrentDirectoryW(saved);
    EXPECT_TRUE(matches);
    EXPECT_TRUE(made);
    EXPECT_TRUE(IsDirectoryAttribute(GetAttributes((folder + "\\sub").c_str(), nullptr)));
}

}  // namespace
#endif
