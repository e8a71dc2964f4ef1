/*
 * Tests ReadTranslationFile, which parses a translation's text format. A codepage line is
 * required; rtl and scale settings are optional. Entries are a quoted English text, '=', and a
 * quoted translation, with an optional dialog name in front. Errors start with the number of the
 * line they refer to, and the tests compare only that start of the message.
 */
#include <gtest/gtest.h>

#include <string>

#include "pack/translation_file.h"

namespace {

bool Read(const std::string& text, TranslationFile& file, std::string& error) {
    return ReadTranslationFile(text.data(), text.size(), file, error);
}

TEST(TranslationFile, ReadsSettingsAndEntries) {
    // A byte-order mark, a # comment line, CR LF line ends and leading spaces are accepted.
    std::string text =
        "\xEF\xBB\xBF# German\r\n"
        "codepage 1252\r\n"
        "  rtl\r\n"
        "scale STARTDLG 120 110\n"
        "\n"
        "\"Close\" = \"Schlie\xC3\x9F" "en\"   # not a comment: rejected below\n";
    TranslationFile file;
    std::string error;
    // The file is refused only because of the text after the closing quote, which is not taken as
    // a comment.
    EXPECT_FALSE(Read(text, file, error));
    EXPECT_EQ(error.rfind("line 6: ", 0), 0u) << error;

    text = "codepage 1255\nrtl\nscale STARTDLG 120 110\n"
           "\"Close\" = \"Schlie\xC3\x9F" "en\"\n"
           "STARTDLG \"Install\"=\"a\\\"b\\\\c\\nd\\te\\r\"\n"
           "\t\"Skipping %s\" = \"\"\n";  // empty: stays English
    ASSERT_TRUE(Read(text, file, error)) << error;
    EXPECT_EQ(file.codePage, 1255);
    EXPECT_TRUE(file.rightToLeft);
    ASSERT_EQ(file.scales.size(), 1u);
    EXPECT_EQ(file.scales[0].dialog, "STARTDLG");
    EXPECT_EQ(file.scales[0].horizontal, 120);
    EXPECT_EQ(file.scales[0].vertical, 110);
    ASSERT_EQ(file.entries.size(), 2u);
    EXPECT_EQ(file.entries[0].dialog, "");
    EXPECT_EQ(file.entries[0].english, "Close");
    EXPECT_EQ(file.entries[0].translated, "Schlie\xC3\x9F" "en");
    EXPECT_EQ(file.entries[1].dialog, "STARTDLG");
    EXPECT_EQ(file.entries[1].translated, "a\"b\\c\nd\te\r");
    EXPECT_EQ(file.entries[1].line, 5);
}

TEST(TranslationFile, Faults) {
    struct Case {
        const char* text;
        const char* error;  // the start of the message
    } cases[] = {
        {"\"Close\" = \"Zu\"\n", "no codepage line"},
        {"codepage 65001\n", "line 1: codepage takes"},
        {"codepage 1252\ncodepage 1252\n", "line 2: the code page is given twice"},
        {"codepage 1252 x\n", "line 1: unexpected text"},
        {"codepage 1252\nlanguage de\n", "line 2: unknown setting 'language'"},
        {"codepage 1252\n\"Close\" = \"a\\qb\"\n", "line 2: unknown escape \\q"},
        {"codepage 1252\n\"Close\" = \"open\n", "line 2: the text has no closing double quote"},
        {"codepage 1252\n\"Close\" \"Zu\"\n", "line 2: '=' was expected"},
        {"codepage 1252\n\"Close\" = \"Zu\" x\n", "line 2: unexpected text"},
        {"codepage 1252\n\"Close\" = Zu\n", "line 2: a text in double quotes"},
        {"codepage 1252\n\"Close\" = \"\"\n\"Close\" = \"Zu\"\n", "line 3: \"Close\" is translated twice"},
        {"codepage 1252\n\"\" = \"x\"\n", "line 2: the English text is empty"},
        {"codepage 1252\n\"Close\" = \"Z\xFC\"\n", "line 2: not UTF-8"},
        {"codepage 1252\n\"Close\" = \"\xC0\xAF\"\n", "line 2: not UTF-8"},  // overlong
        {"codepage 1252\n\"Close\" = \"a\x01" "b\"\n", "line 2: a control character"},
        {"codepage 1252\nscale STARTDLG 0 100\n", "line 2: scale takes"},
        // Buttons off a 1024 x 768 screen, or texts too small to read.
        {"codepage 1252\nscale STARTDLG 1000 1000\n", "line 2: scale takes"},
        {"codepage 1252\nscale STARTDLG 100 161\n", "line 2: scale takes"},
        {"codepage 1252\nscale STARTDLG 49 100\n", "line 2: scale takes"},
        {"codepage 1252\nscale 120 110\n", "line 2: scale takes"},
        {"codepage 1252\nscale STARTDLG 120 110\nscale STARTDLG 90 90\n", "line 3: the scale of STARTDLG"},
        {"codepage 1252\n= \"x\"\n", "line 2: a setting, a dialog name"},
    };
    for (const Case& c : cases) {
        TranslationFile file;
        std::string error;
        EXPECT_FALSE(Read(c.text, file, error)) << c.text;
        // Only the start of the message is compared.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

TEST(TranslationFile, SameTextInTwoPlacesIsTwoKeys) {
    TranslationFile file;
    std::string error;
    // The same English under the string table and under two dialogs makes three distinct keys;
    // "translated twice" applies only within one dialog.
    EXPECT_TRUE(Read("codepage 1252\n\"Cancel\" = \"A\"\nSTARTDLG \"Cancel\" = \"B\"\nRENAMEDLG \"Cancel\" = \"C\"\n",
                     file, error))
        << error;
    EXPECT_EQ(file.entries.size(), 3u);
}

}  // namespace
