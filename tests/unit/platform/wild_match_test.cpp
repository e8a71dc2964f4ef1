/*
 * Checks WildMatch, which matches one mask against one name, and MaskSelectsName, which decides
 * whether a mask picks a backslash-separated path. Each test runs a table of mask, name and
 * expected result through one loop and prints the pair on failure.
 */
#include <gtest/gtest.h>

#include "platform/wild_match.h"

namespace {

struct MatchCase {
    const char* mask;
    const char* name;
    bool expected;
};

TEST(WildMatch, MasksAgainstNames) {
    // Case is ignored, a mask ending in '.' matches a name with no extension, and "**" does not
    // match an empty name.
    const MatchCase cases[] = {
        {"*", "", true},
        {"*", "any name", true},
        {"*.*", "nodot", true},
        {"*.", "readme", true},
        {"*.", "readme.", true},
        {"*.", "readme.txt", false},
        {"*.txt", "readme.TXT", true},
        {"*.txt", "a.b.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "txt", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"abc.", "abc", true},
        {"abc.*", "abc", true},
        {"**", "", false},
        {"a**", "a", false},
        {"a*", "a", true},
        {"a*z", "abcz", true},
        {"a*z", "abcza", false},
        {"*.t?t", "a.b.txt", true},
        {"SETUP.EXE", "setup.exe", true},
        {"setup.exe", "setup.ex", false},
        {"?", "", false},
    };
    for (const MatchCase& c : cases) EXPECT_EQ(WildMatch(c.mask, c.name), c.expected) << c.mask << " / " << c.name;
}

TEST(MaskSelectsName, FoldersWildcardsAndTemporaryFiles) {
    // A plain folder mask selects everything below it, a wildcard mask with a folder part also
    // matches in subfolders, and "*" never selects names that hold "__kez_" in any case, though
    // "__ke" alone passes.
    const MatchCase cases[] = {
        {"docs", "docs\\a.txt", true},
        {"docs", "docs\\sub\\b.txt", true},
        {"docs", "docsx\\a.txt", false},
        {"docs\\*.txt", "docs\\a.txt", true},
        {"docs\\*.txt", "docs\\sub\\b.txt", true},
        {"docs\\*.txt", "a.txt", false},
        {"docs\\*.txt", "other\\a.txt", false},
        {"docs\\a.txt", "docs\\a.txt", true},
        {"docs\\a.txt", "other\\a.txt", false},
        {"docs\\a.txt", "docs\\sub\\a.txt", false},
        {"*.tmp", "x.tmp", true},
        {"*.tmp", "deep\\er\\x.tmp", true},
        {"*", "dir\\__KEZ_1.tmp", false},
        {"*", "__kez_", false},
        {"d*\\*.txt", "docs\\x\\a.txt", true},
        {"docs\\", "docs\\a.txt", true},
        {"docs\\longer.txt", "docs", false},
        {"*", "dir\\__ke", true},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(MaskSelectsName(c.mask, c.name), c.expected) << c.mask << " / " << c.name;
}

}  // namespace
