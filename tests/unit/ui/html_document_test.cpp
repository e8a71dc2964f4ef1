// The browser's document turned into UTF-8, on Windows only (the system's
// conversions). The tests run where the ANSI code page is 1252.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ui/win32/html_document.h"

namespace {

TEST(HtmlDocument, Utf8BehindAByteOrderMark) {
    if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP();
    struct Case {
        std::string ansi;
        size_t size;           // of the block
        std::string expected;  // empty: not converted
    } cases[] = {
        {"<b>caf\xE9</b>", 64, "\xEF\xBB\xBF<b>caf\xC3\xA9</b>"},
        {"", 8, "\xEF\xBB\xBF"},
        // The UTF-8 form and the mark need 3 + 6 bytes and a terminator.
        {"ab\xE9\xE9", 10, "\xEF\xBB\xBF" "ab\xC3\xA9\xC3\xA9"},
        {"ab\xE9\xE9", 9, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> block(c.size, 0);
        memcpy(block.data(), c.ansi.c_str(), c.ansi.size() + 1);
        size_t length = ConvertDocumentToUtf8(block.data(), block.size());
        if (c.expected.empty()) {
            EXPECT_EQ(length, 0u) << c.ansi;
            EXPECT_EQ(std::string(block.data()), c.ansi);  // left as it was
        } else {
            EXPECT_EQ(std::string(block.data(), length), c.expected) << c.ansi;
            EXPECT_EQ(block[length], 0);
        }
    }
}

}  // namespace
#endif
