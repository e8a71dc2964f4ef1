/*
 * Checks the helpers behind a Shortcut command: the kind letters that choose a special-folder id,
 * splitting the source into target and arguments, and building the link folder and .lnk names
 * within kLinkPathSize. SplitShortcutSource asks the function it is given whether a name exists.
 * FakeExists answers from a fixed list, so the tests decide which prefixes count as files.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "script/shortcut_fields.h"

namespace {

// The files the tests pretend exist.
bool FakeExists(const char* name) {
    // "C:\My" is listed so that the tool.exe source has two prefixes that exist.
    static const char* const files[] = {"app.exe", "C:\\Apps\\run.exe", "C:\\My Apps\\tool.exe", "C:\\My"};
    for (const char* f : files)
        if (strcmp(f, name) == 0) return true;
    return false;
}

// The first letter, case ignored, picks the id: P gives 2, S 11, T 7, and anything else 16. An 'A'
// second letter gives 23, 22, 24 or 25, but only when the kind is exactly two characters, so "PAX"
// and "Pa " give 2. A lone "A" counts as a first letter and gives 16.
TEST(ShortcutFolderId, KindLetterChoosesTheSpecialFolder) {
    const struct {
        const char* kind;
        int id;
    } cases[] = {{"P", 2}, {"programs", 2}, {"S", 11}, {"s", 11}, {"T", 7}, {"D", 16}, {"", 16}, {"x", 16},
                 {"PA", 23}, {"sa", 22}, {"TA", 24}, {"DA", 25}, {"A", 16}, {"PAX", 2}, {"Pa ", 2}};
    for (auto& c : cases) EXPECT_EQ(ShortcutFolderId(c.kind), c.id) << c.kind;
}

TEST(SplitShortcutSource, TargetAndArguments) {
    // A quoted source splits at the closing quote and keeps the space before the arguments. An
    // unquoted target ends at a space or slash, at a prefix that names an existing file, and the
    // arguments lose their leading spaces. If no prefix exists, the whole source is the target.
    const char* cases[][3] = {
        {"app.exe", "app.exe", ""},
        {"C:\\Apps\\run.exe -x", "C:\\Apps\\run.exe", "-x"},
        {"C:\\Apps\\run.exe    -x  y", "C:\\Apps\\run.exe", "-x  y"},
        {"C:\\Apps\\run.exe/x", "C:\\Apps\\run.exe", "/x"},
        // The last prefix that names a file wins: "C:\My" exists too.
        {"C:\\My Apps\\tool.exe /q", "C:\\My Apps\\tool.exe", "/q"},
        {"missing.exe -x", "missing.exe -x", ""},
        {"\"C:\\My Apps\\tool.exe\" -a b", "C:\\My Apps\\tool.exe", " -a b"},
        {"\"C:\\unclosed -a", "C:\\unclosed -a", ""},
    };
    for (auto& c : cases) {
        char target[kShortcutFieldSize], arguments[kShortcutFieldSize];
        SplitShortcutSource(c[0], FakeExists, target, arguments);
        EXPECT_STREQ(target, c[1]) << c[0];
        EXPECT_STREQ(arguments, c[2]) << c[0];
    }
}

// Each source is kShortcutFieldSize - 1 characters, so the results reach the limit. The byte past
// kShortcutFieldSize must stay X. A quoted source loses its quote, so its target is one character
// shorter.
TEST(SplitShortcutSource, FieldOfTheLongestLengthFits) {
    std::string plain(kShortcutFieldSize - 1, 'a');
    std::string quoted = "\"" + std::string(kShortcutFieldSize - 2, 'b');
    std::string spaced = std::string(kShortcutFieldSize / 2, 'c') + " " + std::string(kShortcutFieldSize / 2 - 2, 'd');
    for (const std::string& source : {plain, quoted, spaced}) {
        char target[kShortcutFieldSize + 1], arguments[kShortcutFieldSize + 1];
        target[kShortcutFieldSize] = arguments[kShortcutFieldSize] = 'X';
        SplitShortcutSource(source.c_str(), FakeExists, target, arguments);
        EXPECT_EQ(strlen(target), source[0] == '"' ? source.size() - 1 : source.size());
        EXPECT_EQ(target[kShortcutFieldSize], 'X');
        EXPECT_EQ(arguments[kShortcutFieldSize], 'X');
    }
}

// One backslash joins the special folder and the folder field, and a trailing one is added; an
// empty field adds nothing. Names with "." or dots inside a word are allowed.
TEST(ShortcutLinkNames, FolderAndFile) {
    char folder[kLinkPathSize], file[kLinkPathSize];
    ASSERT_TRUE(ShortcutLinkFolder("C:\\Start\\Programs", "My Tools", folder));
    EXPECT_STREQ(folder, "C:\\Start\\Programs\\My Tools\\");
    ASSERT_TRUE(ShortcutLinkFolder("C:\\Desktop\\", "", folder));
    EXPECT_STREQ(folder, "C:\\Desktop\\");
    ASSERT_TRUE(ShortcutLinkFolder("C:\\P", "Vendor\\.\\Tool..v2", folder));
    EXPECT_STREQ(folder, "C:\\P\\Vendor\\.\\Tool..v2\\");
    // A folder field never leads out of the special folder.
    for (const char* escaping : {"..", "..\\..\\x", "a\\..\\..\\x", "a/../b", "\\x", "/x", "C:\\x", "C:x",
                                 "\\\\srv\\share", "a\\.. \\b", "...", "a:stream"})
        EXPECT_FALSE(ShortcutLinkFolder("C:\\P\\", escaping, folder)) << escaping;

    // Without a name field, the link is named after the last path part of the source, arguments
    // included when unquoted, as "run.exe -x" shows. A name field keeps only its last path part
    // and gains ".lnk" unless it already ends in it, case ignored.
    const char* cases[][4] = {
        // name field, source, target, link file
        {"Tool", "app.exe", "app.exe", "C:\\D\\Tool.lnk"},
        {"Tool.LNK", "app.exe", "app.exe", "C:\\D\\Tool.LNK"},
        {"sub\\Tool.v2", "app.exe", "app.exe", "C:\\D\\Tool.v2.lnk"},
        {"", "app.exe", "app.exe", "C:\\D\\app.exe.lnk"},
        {"", "C:\\Apps\\run.exe -x", "C:\\Apps\\run.exe", "C:\\D\\run.exe -x.lnk"},
        {"", "\"C:\\My Apps\\tool.exe\" -a", "C:\\My Apps\\tool.exe", "C:\\D\\tool.exe.lnk"},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(ShortcutLinkFile("C:\\D\\", c[0], c[1], c[2], file));
        EXPECT_STREQ(file, c[3]) << c[0] << c[1];
    }
}

TEST(ShortcutLinkNames, NamesThatDoNotFitAreRefused) {
    std::string longName(kLinkPathSize - 10, 'n');
    char out[kLinkPathSize + 8];
    memset(out, 'X', sizeof(out));
    // "C:\Start\Programs" plus two backslashes and kLinkPathSize - 10 characters is kLinkPathSize
    // + 9, too long, and nothing is written past the buffer.
    EXPECT_FALSE(ShortcutLinkFolder("C:\\Start\\Programs", longName.c_str(), out));
    EXPECT_EQ(out[kLinkPathSize], 'X');
    // "C:\" plus the f's plus "\" is kLinkPathSize - 8 characters. "xyz.lnk" brings that to
    // kLinkPathSize - 1, and "xyzw.lnk" would leave no room for the terminator.
    std::string folder = "C:\\" + std::string(kLinkPathSize - 12, 'f') + "\\";  // room for "xyz.lnk", not one more
    EXPECT_TRUE(ShortcutLinkFile(folder.c_str(), "xyz", "app.exe", "app.exe", out));
    EXPECT_FALSE(ShortcutLinkFile(folder.c_str(), "xyzw", "app.exe", "app.exe", out));
    EXPECT_EQ(out[kLinkPathSize], 'X');
}

}  // namespace
