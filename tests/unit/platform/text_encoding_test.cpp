/*
 * Checks the platform text helpers: UTF-8 decoding into WideChar units, UTF-16 little-endian byte
 * packing, bounded wide-string copy, search and number reading, walking a double-byte code page,
 * ANSI and wide conversion, and case-insensitive comparison. Each test feeds fixed inputs and
 * compares whole outputs or returned pointers. The FakeDoubleByteCodePage fixture overwrites the
 * shared g_leadByteTable and rebuilds it in TearDown, so later tests see the real code page again.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "platform/code_page_text.h"
#include "platform/text_encoding.h"

namespace {

// Copies up to but not including the terminator found by WideLength, so the input must be
// terminated.
std::vector<WideChar> Units(const WideChar* s) { return std::vector<WideChar>(s, s + WideLength(s)); }

struct Utf8Case {
    const char* what;
    const char* input;
    size_t outUnits;
    std::vector<WideChar> expected;
};

TEST(DecodeUtf8, DecodesUntilTheFirstFaultAndNeverOverflows) {
    // outUnits counts the terminator: with 4 units "abcde" keeps three characters, and a surrogate
    // pair after "ab" would leave no unit for the terminator, so it is dropped whole.
    const Utf8Case cases[] = {
        {"ascii", "abc", 16, {'a', 'b', 'c'}},
        {"two bytes", "\xC3\xA9", 16, {0xE9}},
        {"three bytes", "\xE2\x82\xAC", 16, {0x20AC}},
        {"four bytes make a pair", "\xF0\x9F\x98\x80", 16, {0xD83D, 0xDE00}},
        {"second byte missing", "ab\xC3", 16, {'a', 'b'}},
        {"wrong following byte", "a\xC3(b", 16, {'a'}},
        {"third byte missing", "a\xE2\x82", 16, {'a'}},
        {"lone continuation byte", "a\x80z", 16, {'a'}},
        {"five-byte lead", "a\xF8\x88\x80\x80\x80", 16, {'a'}},
        {"above U+10FFFF", "a\xF4\x90\x80\x80", 16, {'a'}},
        {"U+10FFFF itself", "\xF4\x8F\xBF\xBF", 16, {0xDBFF, 0xDFFF}},
        {"output of 4 keeps 3", "abcde", 4, {'a', 'b', 'c'}},
        {"no half pair in the last unit", "ab\xF0\x9F\x98\x80", 4, {'a', 'b'}},
        {"overlong zero cuts short", "a\xC0\x80z", 16, {'a'}},
        {"encoded surrogate passes", "\xED\xA0\x80", 16, {0xD800}},
        {"room for the terminator only", "abc", 1, {}},
    };
    for (const Utf8Case& c : cases) {
        WideChar out[16];
        // 0xAAAA marks units the decoder never wrote, which lets the check below catch writes past
        // outUnits.
        for (WideChar& u : out) u = 0xAAAA;
        DecodeUtf8(c.input, out, c.outUnits);
        EXPECT_EQ(Units(out), c.expected) << c.what;
        // Nothing is written past the output's size.
        for (size_t i = c.outUnits; i < 16; i++) EXPECT_EQ(out[i], 0xAAAA) << c.what;
    }
}

TEST(Utf16Bytes, LowByteFirstBothWays) {
    const WideChar wide[] = {0x00E9, 0x4142, 0};
    uint8_t bytes[6];
    Utf16LeBytes(wide, bytes, 3);
    // 0x4142 becomes 0x42 then 0x41, low byte first; the count of 3 also converts the terminating
    // unit.
    const uint8_t expected[] = {0xE9, 0x00, 0x42, 0x41, 0x00, 0x00};
    EXPECT_EQ(0, memcmp(bytes, expected, 6));
    WideChar back[3];
    BytesToUtf16(bytes, back, 3);
    EXPECT_EQ(Units(back), Units(wide));
}

TEST(WideStrings, BoundedCopyFindAndValue) {
    const WideChar abc[] = {'a', 'b', ';', 'c', 0};
    WideChar out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    WideCopyN(out, abc, 2);  // stops without a terminator, no padding
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(out[2], 9);
    out[0] = 9;
    // out[1] still holds 'b' from the previous call, so only out[0] shows the copy of one unit.
    WideCopyN(out, abc, 0);  // at least one unit is copied
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');

    WideCopy(out, abc);
    const WideChar tail[] = {'!', 0};
    WideAppend(out, tail);
    // "ab;c" plus "!" gives five units.
    EXPECT_EQ(WideLength(out), 5u);
    EXPECT_EQ(WideFind(abc, ';'), abc + 2);
    EXPECT_EQ(WideFind(abc, 'z'), nullptr);
    const WideChar set[] = {'c', ';', 0};
    EXPECT_EQ(WideFindAnyOf(abc, set), abc + 2);
    const WideChar twice[] = {'a', 'a', 0};
    EXPECT_EQ(WideFindLast(twice, 'a'), twice + 1);

    const WideChar big[] = {'4', '2', '9', '4', '9', '6', '7', '2', '9', '7', 'x', '1', 0};
    // The digits spell 4294967297, which is 2^32 + 1 and so wraps to 1.
    EXPECT_EQ(WideDecimalValue(big), 1u);  // wraps modulo 2^32, stops at 'x'
}

// A double-byte code page where 0x83 leads and '\' may follow as the second byte.
class FakeDoubleByteCodePage : public testing::Test {
protected:
    void SetUp() override {
        // Clearing the table first makes every byte except 0x83 a single-byte character.
        memset(g_leadByteTable, 0, sizeof(g_leadByteTable));
        g_leadByteTable[0x83] = 1;
        g_leadByteTable[256] = 1;
    }
    void TearDown() override { BuildLeadByteTable(); }
};

TEST_F(FakeDoubleByteCodePage, TrailBytesAreNeverTakenForSeparators) {
    const char* path = "a\\\x83\\b\\c\x83\\";
    // Bytes are a, \, 0x83, \, b, \, c, 0x83, \; the backslashes at offsets 3 and 8 are trail
    // bytes of 0x83, so offset 5 is the last real one.
    EXPECT_EQ(FindLastCharMb(path, '\\'), path + 5);
    EXPECT_EQ(FindCharMb("\x83\\", '\\'), nullptr);
    const char* lone = "\x83";  // a lead byte before the terminator is one character
    EXPECT_EQ(NextChar(lone), lone + 1);
    // From the lead byte at offset 2 the step skips its trail backslash and lands on 'b' at offset
    // 4.
    EXPECT_EQ(NextChar(path + 2), path + 4);
}

TEST(SingleByteWalk, FindLastCharFindsTheLastBackslash) {
    if (IsMultiByteCodePage()) GTEST_SKIP() << "the ANSI code page is a double-byte one";
    const char* path = "c:\\dir\\file";
    EXPECT_EQ(FindLastCharMb(path, '\\'), path + 6);
    EXPECT_EQ(FindCharMb(path, '\\'), path + 2);
}

TEST(CodePageConversions, RoundTripAndRefuseSmallOutputs) {
    const WideChar wide[] = {'n', 'a', 'm', 'e', '.', 't', 'x', 't', 0};
    char narrow[16];
    ASSERT_TRUE(WideToAnsi(wide, narrow, sizeof(narrow)));
    EXPECT_STREQ(narrow, "name.txt");
    WideChar back[16];
    ASSERT_TRUE(AnsiToWide(narrow, back, 16));
    EXPECT_EQ(Units(back), Units(wide));
    // Four bytes cannot hold "name.txt" and its terminator, so both conversions report false.
    EXPECT_FALSE(WideToAnsi(wide, narrow, 4));
    EXPECT_FALSE(AnsiToWide("name.txt", back, 4));

    const WideChar accented[] = {0xE9, 0};
    ASSERT_TRUE(WideToAnsi(accented, narrow, sizeof(narrow)));
    ASSERT_TRUE(AnsiToWide(narrow, back, 16));
    EXPECT_EQ(back[0], 0xE9);

    EXPECT_TRUE(IsPlainAscii(""));
    EXPECT_TRUE(IsPlainAscii("a b~"));
    // A tab fails the check while space and '~' pass, so control characters do not count as plain.
    EXPECT_FALSE(IsPlainAscii("a\tb"));
    EXPECT_FALSE(IsPlainAsciiW(accented));
}

TEST(CompareNoCase, IgnoresCaseAndReadsNoFurtherThanTheTerminator) {
    EXPECT_EQ(CompareNoCase("Setup.EXE", "setup.exe"), 0);
    EXPECT_LT(CompareNoCase("abc", "abd"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
    // Only the first five characters, "DOCS\" and "docs\", are compared.
    EXPECT_EQ(CompareNoCasePrefix("DOCS\\a", "docs\\b", 5), 0);
    // The fourth character is the terminator in one string and 's' in the other, so a shorter
    // string never equals a longer one.
    EXPECT_NE(CompareNoCasePrefix("doc", "docs", 4), 0);
    EXPECT_EQ(UpperAnsiChar('q'), 'Q');
}

}  // namespace
