// Narrow names in the OEM code page on posix: converted through a real code page,
// unmappable characters as '?', and never cut when the UTF-8 form would not fit.
#ifndef _WIN32
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/code_page_text.h"

namespace {

TEST(OemCodePage, Conversions) {
    struct Case {
        int codePage;
        std::string oem, utf8;
    } cases[] = {
        {437, "caf\x82.txt", "caf\xC3\xA9.txt"},
        {437, "\x9B", "\xC2\xA2"},
        {850, "\x9B", "\xC3\xB8"},
        {437, "plain\\name", "plain\\name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        ASSERT_TRUE(SetOemCodePage(c.codePage));
        char buffer[1024];
        strcpy(buffer, c.oem.c_str());
        OemToAnsi(buffer, buffer);
        EXPECT_EQ(std::string(buffer), c.utf8);
        AnsiToOem(buffer, buffer);
        EXPECT_EQ(std::string(buffer), c.oem);
        EXPECT_EQ(std::string(OemToAnsiStatic(c.oem.c_str())), c.utf8);
    }
    ASSERT_TRUE(SetOemCodePage(437));
}

TEST(OemCodePage, UnmappableAndTooLong) {
    ASSERT_TRUE(SetOemCodePage(437));
    char buffer[1024];
    // A Greek small letter final sigma and a stray byte have no place in 437.
    strcpy(buffer, "a\xCF\x82" "b\xFF" "c");
    AnsiToOem(buffer, buffer);
    EXPECT_STREQ(buffer, "a?b?c");
    // 1000 accented letters need 2000 bytes of UTF-8: kept as they are, not cut.
    std::string many(1000, '\x82');
    strcpy(buffer, many.c_str());
    OemToAnsi(buffer, buffer);
    EXPECT_EQ(std::string(buffer), many);
    EXPECT_FALSE(SetOemCodePage(99999));
}

}  // namespace
#endif
