/*
 * Tests BuildMessageBlock, which turns a parsed translation file into the byte block the installer
 * embeds. Each block is read back the installer's way through ReadBack, which calls
 * DecodeMessageBlock, DecideDirection and TranslateText. Texts are UTF-8 in the file and must come
 * out in the file's code page. The Faults cases show what the writer refuses and what its error
 * says.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "pack/message_block_writer.h"
#include "pack/translation_file.h"
#include "ui/message_table.h"

namespace {

// A read failure is reported as a test failure, but the file is still returned to the caller.
TranslationFile Parse(const std::string& text) {
    TranslationFile file;
    std::string error;
    EXPECT_TRUE(ReadTranslationFile(text.data(), text.size(), file, error)) << error;
    return file;
}

// The block as the installer sees it once read from its file.
struct ReadBack {
    std::vector<char> storage;
    MessageTable table{};
    explicit ReadBack(const std::vector<uint8_t>& block) {
        storage.assign(block.begin(), block.end());
        // The block is followed by 1024 zero bytes. table.length is what DecodeMessageBlock
        // returns for the block's own size, not for the larger buffer.
        storage.resize(block.size() + 1024);
        table.block = storage.data();
        table.length = DecodeMessageBlock(storage.data(), (int32_t)block.size());
        DecideDirection(&table, false);
    }
    // prefix is the dialog name, or null for the string table. The result is whatever
    // TranslateText writes into 1024 bytes.
    std::string Translate(int kind, const char* prefix, const char* english) {
        char out[1024];
        TranslateText(&table, kind, prefix, english, out, sizeof(out));
        return out;
    }
};

TEST(MessageBlockWriter, InstallerReadsWhatWasWritten) {
    struct Case {
        int codePage;
        const char* dialog;  // null: string table
        const char* english;
        const char* translated;  // UTF-8, as in the file
        const char* expected;    // the installer's bytes
    } cases[] = {
        {1252, nullptr, "Close", "Schlie\xC3\x9F" "en", "Schlie\xDF" "en"},
        {1252, "STARTDLG", "Install", "Installieren", "Installieren"},
        {1252, nullptr, "Error", "a\\\"b\\\\c\\nd", "a\"b\\c\nd"},  // escapes as written in the file
        {1252, nullptr, "bytes", "say \\\"hi\\\" \\\"there\\\"", "say \"hi\" \"there\""},
        {1255, nullptr, "Close", "\xD7\xA1\xD7\x92\xD7\x95\xD7\xA8", "\xF1\xE2\xE5\xF8"},
        // A double-byte character whose trail byte is a backslash.
        {932, nullptr, "Close", "\xE8\xA1\xA8n", "\x95\x5Cn"},
    };
    for (const Case& c : cases) {
        // One file per case: a codepage line, then an optional dialog name and the quoted English
        // and translated texts.
        std::string text = "codepage " + std::to_string(c.codePage) + "\n" + (c.dialog ? std::string(c.dialog) + " " : "") +
                           "\"" + c.english + "\" = \"" + c.translated + "\"\n";
        std::vector<uint8_t> block;
        std::string error;
        ASSERT_TRUE(BuildMessageBlock(Parse(text), block, error)) << error;
        ReadBack back(block);
        EXPECT_EQ(back.Translate(c.dialog ? kTextDialog : kTextStringTable, c.dialog, c.english), c.expected)
            << c.english << " in " << c.codePage;
        EXPECT_FALSE(back.table.rightToLeft);
    }
}

TEST(MessageBlockWriter, DirectionAndScale) {
    std::vector<uint8_t> block;
    std::string error;
    ASSERT_TRUE(BuildMessageBlock(Parse("codepage 1255\nrtl\nscale STARTDLG 120 110\n"), block, error)) << error;
    // The marker opens the block and a zero byte closes it.
    EXPECT_EQ(std::string(block.begin(), block.begin() + 13), "***messages**");
    EXPECT_EQ(block.back(), 0);
    ReadBack back(block);
    EXPECT_TRUE(back.table.rightToLeft);
    int h = 0, v = 0;
    // A dialog's scale is read through an empty English text. STARTDLG gives 120 and 110, while
    // LICENSEDLG, which has no scale line, gives 100.
    ParseDialogScale(back.Translate(kTextDialog, "STARTDLG", "").c_str(), &h, &v);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(v, 110);
    ParseDialogScale(back.Translate(kTextDialog, "LICENSEDLG", "").c_str(), &h, &v);
    EXPECT_EQ(h, 100);
}

TEST(MessageBlockWriter, Faults) {
    // 256 bytes exceed the 255-byte limit for string-table texts; 1024 exceed the 1023-byte limit
    // for dialog texts.
    std::string longText(256, 'x');
    std::string longDialogText(1024, 'x');
    struct Case {
        std::string text;
        const char* error;  // a part of the message
    } cases[] = {
        {"codepage 1252\n\"Close\" = \"\xD7\xA1\"\n", "line 2: \"Close\": the character \xD7\xA1 has no form in code page 1252"},
        {"codepage 1252\n\"Close\" = \"a\\tb\x7F\"\n", ""},  // tab and DEL are fine: no error expected
        {"codepage 1252\n\"Close\" = \"" + longText + "\"\n", "takes 256 bytes in code page 1252, the installer holds at most 255"},
        {"codepage 1252\nSTARTDLG \"Install\" = \"" + longDialogText + "\"\n", "at most 1023"},
        {"codepage 1252\n\"Cannot open %s\" = \"Kann nicht \xC3\xB6" "ffnen\"\n", "must keep the % conversions"},
        {"codepage 1252\n\"Cannot open %s\" = \"%s %s\"\n", "must keep the % conversions"},
        {"codepage 1252\n\"Cannot open %s\" = \"%d\"\n", "must keep the % conversions"},
        {"codepage 1252\n\"Cannot open %s\" = \"100%% %s\"\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block;
        std::string error;
        bool built = BuildMessageBlock(Parse(c.text), block, error);
        // An empty expected message means the block must build.
        if (strlen(c.error) == 0) {
            EXPECT_TRUE(built) << c.text << ": " << error;
        } else {
            EXPECT_FALSE(built) << c.text;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(MessageBlockWriter, BlockTooLargeForTheInstaller) {
    std::string text = "codepage 1252\n";
    // 300 texts of 250 bytes each, about 75000 bytes, exceed the 65536 bytes the installer reads.
    for (int i = 0; i < 300; i++) text += "\"text " + std::to_string(i) + "\" = \"" + std::string(250, 'y') + "\"\n";
    std::vector<uint8_t> block;
    std::string error;
    EXPECT_FALSE(BuildMessageBlock(Parse(text), block, error));
    EXPECT_NE(error.find("the installer reads at most 65536"), std::string::npos) << error;
}

}  // namespace
