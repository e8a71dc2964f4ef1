/*
 * Exercises the path-name helpers. SafeRelativePath and SafeRelativePathW turn stored names into
 * relative paths that stay inside the destination. The two-argument forms also rename device
 * names, colons, components made only of dots and spaces, and trailing dots and spaces, and cut
 * the result at 1023 characters. Every narrow case is repeated on the wide function through Wide
 * and Narrow, and both must agree. Further tests cover name parts, roots, repair of file names,
 * backslash conversion, wildcard checks, version suffixes, and double-byte paths under a lead-byte
 * table set up by the test.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/path_names.h"

namespace {

// Each char becomes one code unit, which is meaningful for ASCII input, the only input given here.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
// Keeps only the low byte of each unit, so results are compared as ASCII.
std::string Narrow(const WideChar* w) {
    std::string s;
    for (; *w != 0; w++) s += (char)*w;
    return s;
}

// Whether a relative result, appended to a folder, can only name that folder or
// something below it. With trimming, a component of dots and spaces counts as
// ".." when it holds two dots or more, as a normalisation that trims trailing
// dots and spaces may take it.
bool StaysInside(const std::string& relative, bool trimming = false) {
    // A leading separator makes the result absolute, so it cannot stay inside.
    if (!relative.empty() && IsSeparator((uint8_t)relative[0])) return false;
    int depth = 0;
    size_t i = 0;
    // The <= also visits the empty component after a trailing separator. depth counts folders
    // entered; for "a/../../f", depth goes 1, 0, then -1, which returns false.
    while (i <= relative.size()) {
        size_t end = i;
        while (end < relative.size() && !IsSeparator((uint8_t)relative[end])) end++;
        std::string part = relative.substr(i, end - i);
        // Under trimming, ".. " and ". ." hold two dots and "..." holds three, so each counts as
        // "..".
        if (trimming && part.find_first_not_of(". ") == std::string::npos &&
            std::count(part.begin(), part.end(), '.') >= 2)
            part = "..";
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            depth++;
        }
        i = end + 1;
    }
    return true;
}

struct SafeCase {
    const char* name;
    const char* expected;
};

TEST(SafeRelativePath, DropsEverythingThatLeadsOutOfTheDestination) {
    // Every expected result here is a tail of its input: drive, server and leading ".." parts are
    // dropped, and an inner ".." removes the component before it.
    const SafeCase cases[] = {
        {"C:\\dir\\f.txt", "dir\\f.txt"},
        {"\\\\server\\share\\dir\\f", "dir\\f"},
        {"..\\..\\f", "f"},
        {"a\\..\\..\\f", "f"},
        {"/abs/f", "abs/f"},
        {".\\.hidden", ".hidden"},
        {"..", ""},
        {"...", "..."},
        {"../../f", "f"},
        {"a/../../f", "f"},
        {"a\\../..\\f", "f"},
        // These name the destination itself (or its parent): nothing is left.
        {"x\\..", ""},
        {"a/b/..", ""},
        {".", ""},
        {"C:..\\f", "f"},
        {"C:C:\\f", "f"},
        {"C:/x", "x"},
        {"\\\\?\\C:\\x", "x"},
        {"\\\\srv", "srv"},
        {"//srv/share/f", "srv/share/f"},
        {"\\\\srv\\share\\..", ""},
        {"....\\f", "f"},
        {"/..", ""},
        {"dir\\..\\", ""},
        {"a\\\\..\\\\f", "f"},
        {"", ""},
    };
    for (const SafeCase& c : cases) {
        EXPECT_STREQ(SafeRelativePath(c.name), c.expected) << c.name;
        std::u16string w = Wide(c.name);
        EXPECT_EQ(Narrow(SafeRelativePathW((const WideChar*)w.c_str())), c.expected) << c.name;
    }
}

TEST(SafeRelativePath, NoCombinationOfHostilePiecesEscapes) {
    // 19 prefixes × 12 middles × 13 endings give 2964 names.
    const char* prefixes[] = {"",        "C:",   "C:\\",  "\\",    "/",     "\\\\srv\\share\\", "//srv/share/",
                              "\\\\?\\C:\\", ".\\", "..\\", "../",   "...\\", "x\\..\\",          "x/../",
                              "Z:..",    "\\\\", "..",    ".",     "a:"};
    const char* middles[] = {"",         "..\\",    "../",  "..\\..\\", "a\\..\\..\\", ".\\",
                             "b/../../", "C:\\",    "\\\\s\\h\\", "...\\", ".. \\",  "a\\...\\...\\"};
    const char* endings[] = {"f",   "..",   "a\\..", "..\\", "a\\..\\..", ":s", "CON", "d\\nul.txt",
                             ".", "...", ".. ", " ..", ". ."};
    int checked = 0;
    for (const char* p : prefixes)
        for (const char* m : middles)
            for (const char* e : endings) {
                std::string name = std::string(p) + m + e;
                char out[1024];
                // The returned start is checked as is. The repaired copy in out is checked under
                // trimming, must hold no ':', and must match the wide result.
                const char* start = SafeRelativePath(name.c_str(), out);
                EXPECT_TRUE(StaysInside(start)) << name << " -> " << start;
                EXPECT_TRUE(StaysInside(out, true)) << name << " -> " << out;
                EXPECT_EQ(strchr(out, ':'), nullptr) << name << " -> " << out;

                std::u16string w = Wide(name);
                WideChar wout[1024];
                SafeRelativePathW((const WideChar*)w.c_str(), wout);
                EXPECT_EQ(Narrow(wout), std::string(out)) << name;
                checked++;
            }
    EXPECT_GT(checked, 0);
}

TEST(SafeRelativePath, OutputIsCopiedBoundedAndFitForTheFileSystem) {
    // Each '.' or ' ' in a component made only of dots and spaces (other than a lone ".") becomes
    // '_', so "..." becomes "___". "com10", "CONSOLE" and "a.con" are not devices, so they are
    // left alone.
    const SafeCase cases[] = {
        // A device name gets '_' after its stem, so that two of them stay two names.
        {"..\\CON", "CON_"},
        {"dir\\nul.txt", "dir\\nul_.txt"},
        {"com1", "com1_"},
        {"com0", "com0_"},
        {"LPT9.log", "LPT9_.log"},
        {"con .txt", "con_ .txt"},
        {"aux\\x", "aux_\\x"},
        {"CONOUT$", "CONOUT$_"},
        {"CONSOLE", "CONSOLE"},
        {"a.con", "a.con"},
        {"com10", "com10"},
        {"f.txt:stream", "f.txt_stream"},
        {"dir:\\x", "dir_\\x"},
        {":x", "_x"},
        {"...", "___"},
        {"a\\...\\...\\f", "a\\___\\___\\f"},
        {".. \\f", "___\\f"},
        {"x\\. .", "x\\___"},
        {"x\\.", "x\\."},
        // Windows drops trailing dots and spaces: a folder "a." would be made as "a"
        // and the files sent into "a." lost.
        {"a.\\b", "a_\\b"},
        {"a \\b. ", "a_\\b__"},
        {"v1.0.\\f.txt", "v1.0_\\f.txt"},
    };
    for (const SafeCase& c : cases) {
        char out[1024];
        SafeRelativePath(c.name, out);
        EXPECT_STREQ(out, c.expected) << c.name;
        std::u16string w = Wide(c.name);
        WideChar wout[1024];
        SafeRelativePathW((const WideChar*)w.c_str(), wout);
        EXPECT_EQ(Narrow(wout), c.expected) << c.name;
    }
    // In place, and never more than 1023 characters.
    std::string longName = "..\\" + std::string(1500, 'n');
    std::vector<char> buffer(longName.begin(), longName.end());
    buffer.push_back(0);
    // Input and output share one buffer. The leading "..\" is dropped and the 1500 n's are cut to
    // 1023 characters.
    SafeRelativePath(buffer.data(), buffer.data());
    EXPECT_EQ(strlen(buffer.data()), 1023u);
    // The superscript digits name devices too, and each stays a name of its own.
    const WideChar superscript[] = {'C', 'O', 'M', 0xB9, 0};
    WideChar wout[8];
    // The '_' goes after the superscript digit, at index 4.
    SafeRelativePathW(superscript, wout);
    EXPECT_EQ(wout[3], 0xB9);
    EXPECT_EQ(wout[4], '_');
    EXPECT_EQ(wout[5], 0);
    // A device name that grows by its '_' is still cut at 1023 characters.
    std::string deep;
    while (deep.size() < 1100) deep += "con\\";
    char deepOut[1024 + 16];
    // Filling with 'X' means only a terminator written by the function can end the string at 1023.
    memset(deepOut, 'X', sizeof(deepOut));
    SafeRelativePath(deep.c_str(), deepOut);
    EXPECT_EQ(strlen(deepOut), 1023u);
}

TEST(PathParts, NamesDirectoriesAndRoots) {
    struct Case {
        const char* path;
        const char* name;
    };
    // NamePart starts after the last separator or after a drive colon, so "dir\" and "C:" give an
    // empty name.
    const Case names[] = {{"a\\b\\c", "c"}, {"a/b", "b"}, {"dir\\", ""}, {"C:", ""}, {"C:x", "x"}, {"plain", "plain"}};
    for (const Case& c : names) {
        EXPECT_STREQ(NamePart(c.path), c.name) << c.path;
        std::u16string w = Wide(c.path);
        EXPECT_EQ(Narrow(NamePartW((const WideChar*)w.c_str())), c.name) << c.path;
    }

    // The root separator of "C:\" and "\" and the drive "C:" are kept; a bare name leaves an empty
    // string.
    const Case stripped[] = {{"dir\\name", "dir"}, {"C:\\name", "C:\\"}, {"C:\\dir\\name", "C:\\dir"},
                             {"\\name", "\\"},     {"C:name", "C:"},     {"name", ""}};
    for (const Case& c : stripped) {
        char path[64];
        strcpy(path, c.path);
        StripNamePart(path);
        EXPECT_STREQ(path, c.name) << c.path;
    }

    // A server and share keep their trailing separator only if the input had one. A server alone,
    // a rooted path without a drive, and a relative path give an empty root.
    const Case roots[] = {{"c:\\x\\y", "c:\\"},
                          {"\\\\srv\\share\\x", "\\\\srv\\share\\"},
                          {"\\\\srv\\share", "\\\\srv\\share"},
                          {"\\\\srv", ""},
                          {"\\x", ""},
                          {"rel\\x", ""}};
    for (const Case& c : roots) {
        char root[1024];
        PathRootOf(c.path, root);
        EXPECT_STREQ(root, c.name) << c.path;
    }

    char folder[1024];
    CopyDirectoryPart("a\\b\\c", folder);
    EXPECT_STREQ(folder, "a\\b\\");
    CopyDirectoryPart("bare", folder);
    EXPECT_STREQ(folder, "");

    // A dot in a folder component is not an extension. "a.b.c" yields its last dot, at index 3.
    EXPECT_EQ(ExtensionPart("dir.d\\name"), nullptr);
    const char* abc = "a.b.c";
    EXPECT_EQ(ExtensionPart(abc), abc + 3);
    // The comparison ignores case and leaves out the dot; the name ".txt" counts as extension
    // "txt".
    EXPECT_TRUE(ExtensionEquals("SETUP.EXE", "exe"));
    EXPECT_TRUE(ExtensionEquals("dir\\.txt", "txt"));
    EXPECT_FALSE(ExtensionEquals("setup", "exe"));
    EXPECT_TRUE(HasDriveLetter("z:\\"));
    EXPECT_FALSE(HasDriveLetter("1:\\"));
    EXPECT_FALSE(HasDriveLetter(""));
    EXPECT_STREQ(LastCharStart(""), "");
    EXPECT_STREQ(LastCharStart("ab"), "b");
}

TEST(FileNames, PlainTestAndRepair) {
    struct Case {
        const char* name;
        bool plain;
        const char* sanitized;
    };
    // ':' is accepted only at index 1. Control characters and any of * ? " < > | become '_', and
    // an empty name is not plain.
    const Case cases[] = {
        {"C:dir\\a.txt", true, "C:dir\\a.txt"},
        {"a:b", true, "a:b"},  // ':' at index 1 is a drive colon
        {"ab:c", false, "ab_c"},
        {"a:b*c", false, "a:b_c"},
        {"a?b", false, "a_b"},
        {"", false, ""},
        {"tab\there", false, "tab_here"},
        {"q\"<>|", false, "q____"},
        {"C:x", true, "C:x"},
        {"dir/sub\\f.txt", true, "dir/sub\\f.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
        char buffer[64];
        strcpy(buffer, c.name);
        SanitizeFileName(buffer);
        EXPECT_STREQ(buffer, c.sanitized) << c.name;
    }
}

TEST(FileNames, BackslashesWildcardsAndVersions) {
    char path[] = "a/b/c";
    char out[6];
    EXPECT_STREQ(ToBackslashes(path, out, sizeof(out)), "a\\b\\c");
    EXPECT_STREQ(path, "a/b/c");
    EXPECT_STREQ(ToBackslashes(path, out, 5), "");  // does not fit
    EXPECT_STREQ(ToBackslashes(path), "a\\b\\c");

    const WideChar wideStar[] = {'a', '*', 0};
    // When a wide name is given, it alone decides: "plain" has no wildcard, but the wide name
    // does.
    EXPECT_TRUE(HasWildcardChars("plain", wideStar));
    EXPECT_TRUE(HasWildcardChars("a?", nullptr));
    EXPECT_FALSE(HasWildcardChars(nullptr, nullptr));
    const WideChar widePlain[] = {'a', 0};
    EXPECT_FALSE(HasWildcardChars("a*", widePlain));  // the wide name decides when given

    char name[] = "file.txt;12";
    WideChar wide[] = {'f', ';', '7', 0};
    EXPECT_EQ(TakeVersionSuffix(name, wide, false), 12u);
    EXPECT_STREQ(name, "file.txt;12");
    EXPECT_EQ(TakeVersionSuffix(name, wide, true), 12u);
    EXPECT_STREQ(name, "file.txt");
    EXPECT_EQ(wide[1], 0);
    char none[] = "file.txt";
    EXPECT_EQ(TakeVersionSuffix(none, nullptr, true), 0u);
    EXPECT_STREQ(none, "file.txt");
    char onlyWide[] = "x";
    WideChar wideVersion[] = {'x', ';', '3', 0};
    EXPECT_EQ(TakeVersionSuffix(onlyWide, wideVersion, false), 3u);
}

}  // namespace

namespace {

// 0x83 leads a double-byte character whose second byte may be '\', '?' or ':'.
class DoubleBytePaths : public testing::Test {
protected:
    void SetUp() override {
        // Only 0x83 is marked as a lead byte for the duration of each test.
        memset(g_leadByteTable, 0, sizeof(g_leadByteTable));
        g_leadByteTable[0x83] = 1;
        g_leadByteTable[256] = 1;
    }
    // Rebuilds the normal table so later tests are not affected.
    void TearDown() override { BuildLeadByteTable(); }
};

TEST_F(DoubleBytePaths, SecondBytesAreNeitherSeparatorsNorRepaired) {
    const char* path = "d\\\x83\\x";
    // "\x83\" is one character, so the last real separator is the first one and the name starts at
    // index 2.
    EXPECT_EQ(NamePart(path), path + 2);
    char buffer[16];
    strcpy(buffer, "\x83?a?");
    SanitizeFileName(buffer);
    // The '?' after 0x83 is its second byte and is kept; only the final '?' is replaced.
    EXPECT_STREQ(buffer, "\x83?a_");
    strcpy(buffer, "ab\x83:c:");
    SanitizeFileName(buffer);
    // The ':' after 0x83 is kept, while the ':' at index 5 is not a drive colon and becomes '_'.
    EXPECT_STREQ(buffer, "ab\x83:c_");
    // The device check sees one component "<dbcs>CON", not "CON".
    char out[1024];
    SafeRelativePath("\x83\\CON", out);
    EXPECT_STREQ(out, "\x83\\CON");
    SafeRelativePath("\x83\\x\\CON:s", out);
    EXPECT_STREQ(out, "\x83\\x\\CON_s");  // "CON_s" names no device
    strcpy(buffer, "a\\b\x83\\");
    // The final '\' is a second byte, so the last separator is the one after "a".
    StripNamePart(buffer);
    EXPECT_STREQ(buffer, "a");
}

}  // namespace
