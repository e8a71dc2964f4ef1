/*
 * Checks the message table end to end: TextKey and FormatTextKey give each English text an
 * eight-character key, DecodeMessageBlock turns a raw block into lookup form, and TranslateText
 * finds a key's quoted text or falls back to the English text. ParseDialogScale and
 * DecideDirection read the scale and direction the block sets. ReadMessageBlock finds a block
 * inside a module file and FreeMessageTable releases it. LoadLocalText, run against the shared
 * g_messageTable, returns its results from a ring of buffers.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "base/ui_seam.h"
#include "support/test_ui.h"
#include "ui/message_table.h"

namespace {

// FormatTextKey writes eight characters and a terminator, so out holds nine bytes.
std::string Key(int kind, const char* prefix, const char* text) {
    char out[9];
    FormatTextKey(TextKey(kind, prefix, text), out);
    return out;
}

TEST(MessageKey, KnownKeys) {
    // The tables below use these same strings as entry keys, so they have to stay in step with
    // TextKey.
    EXPECT_EQ(Key(kTextStringTable, nullptr, "Close"), "28968711");
    EXPECT_EQ(Key(kTextDialog, "STARTDLG", "Install"), "077e53df");
    EXPECT_EQ(Key(kTextDialog, "STARTDLG", ""), "3478d231");  // the scale entry
    EXPECT_EQ(Key(kTextDialog, "LTR", "LTR"), "50a17ae8");     // the direction entry
    EXPECT_EQ(Key(kTextStringTable, nullptr, ""), "1b0ecf0b");
    // The kind character is part of the key.
    EXPECT_NE(Key(kTextOther, nullptr, "Close"), Key(kTextStringTable, nullptr, "Close"));
    // Any kind and prefix formats to exactly eight characters.
    EXPECT_EQ(Key(kTextOther, "STARTDLG", "Install").size(), 8u);
}

// The copy gets one byte more than the raw text because DecodeMessageBlock writes a zero after the
// decoded text, at index n, its returned length.
std::string Decode(std::string raw) {
    std::vector<char> data(raw.begin(), raw.end());
    data.push_back('#');  // room for the terminator
    int32_t n = DecodeMessageBlock(data.data(), (int32_t)raw.size());
    // Had no terminator been written, the '#' filler would still be at data[n].
    EXPECT_EQ(data[n], 0);
    return std::string(data.data(), n);
}

TEST(MessageBlockDecode, EscapesAndLineEnds) {
    // Each two-character escape becomes one character: these 16 raw characters decode to 11.
    EXPECT_EQ(Decode("a\\nb\\rc\\td\\\"e\\\\f"), "a\nb\rc\td\"e\\f");
    // A backslash before anything else stays.
    EXPECT_EQ(Decode("a\\qb\\"), "a\\qb\\");
    // Line ends in the file become form feeds; escaped ones do not.
    EXPECT_EQ(Decode("x\r\ny\nz\\n"), "x\x0C\x0Cy\x0Cz\n");
    // A backslash before a line end stays, and the line end still separates.
    EXPECT_EQ(Decode("a\\\nb"), "a\\\x0C" "b");
    // The block ends at the first zero byte.
    EXPECT_EQ(Decode(std::string("ab\0cd", 5)), "ab");
}

// A table over an in-memory block, decoded as from a file.
struct TableFixture {
    // Owns the bytes that table.block points into, so it must live as long as the table is used.
    std::vector<char> storage;
    MessageTable table{};
    explicit TableFixture(const std::string& raw) {
        storage.assign(raw.begin(), raw.end());
        // Adds 1024 spare zero bytes after the raw text; only the first raw.size() bytes are
        // decoded.
        storage.resize(raw.size() + 1024);
        table.block = storage.data();
        // The length is the decoded one, which is shorter than the raw text when escapes collapse.
        table.length = DecodeMessageBlock(storage.data(), (int32_t)raw.size());
    }
};

// The '#' filler shows any byte TranslateText leaves unwritten. The result is read up to the first
// zero byte, so the output must be terminated within outSize.
std::string Translate(const MessageTable* table, int kind, const char* prefix, const char* english,
                      size_t outSize = 1024) {
    std::vector<char> out(outSize, '#');
    TranslateText(table, kind, prefix, english, out.data(), out.size());
    return out.data();
}

TEST(TranslateText, WithoutBlockTheEnglishTextStays) {
    // A value-initialized table has no block, so every lookup falls back to the English text.
    MessageTable empty{};
    EXPECT_EQ(Translate(&empty, kTextStringTable, nullptr, "Close"), "Close");
    // Three bytes hold two characters and the terminator.
    EXPECT_EQ(Translate(&empty, kTextStringTable, nullptr, "Close", 3), "Cl");
}

TEST(TranslateText, LookupRules) {
    // The header, the comment line and the blank line are not entries. An entry is a key, '=' and
    // a quoted text, and words after the closing quote are ignored.
    TableFixture f(
        "**messages** Deutsch\r\n"
        "; a comment line\r\n"
        "\r\n"
        "28968711=\"Schliessen\"\r\n"
        "077e53df=\"Installieren\" trailing words\r\n"
        "3478d231=\"120*110\"\r\n"
        "1b0ecf0b=\"(leer)\"\r\n"
        "ABCDEF01=\"upper\"\r\n");
    MessageTable* t = &f.table;
    // After decoding, each CR LF is two form feeds, and lookups still find each entry on its own
    // line.
    EXPECT_EQ(Translate(t, kTextStringTable, nullptr, "Close"), "Schliessen");
    EXPECT_EQ(Translate(t, kTextDialog, "STARTDLG", "Install"), "Installieren");
    EXPECT_EQ(Translate(t, kTextDialog, "STARTDLG", ""), "120*110");
    // The empty text has a key of its own, so it can be translated like any other.
    EXPECT_EQ(Translate(t, kTextStringTable, nullptr, ""), "(leer)");
    // No entry: the English text.
    EXPECT_EQ(Translate(t, kTextStringTable, nullptr, "Error"), "Error");
    // The same text of another kind has another key.
    EXPECT_EQ(Translate(t, kTextDialog, "STARTDLG", "Close"), "Close");
    // Cut to the caller's buffer.
    EXPECT_EQ(Translate(t, kTextStringTable, nullptr, "Close", 5), "Schl");
}

// Keys are computed at run time here, so the block stays in step with TextKey.
TEST(TranslateText, QuotesEscapesAndUnclosedEntries) {
    char inner[9], unclosed[9], escaped[9], upper[9];
    FormatTextKey(TextKey(kTextStringTable, nullptr, "inner"), inner);
    FormatTextKey(TextKey(kTextStringTable, nullptr, "unclosed"), unclosed);
    FormatTextKey(TextKey(kTextStringTable, nullptr, "escaped"), escaped);
    FormatTextKey(TextKey(kTextStringTable, nullptr, "upper"), upper);
    std::string upperKey = upper;
    for (char& c : upperKey) c = (char)toupper((unsigned char)c);
    // In the first entry the text runs to the last quote on its line, not the first. The second
    // has no closing quote and ends at the line end.
    TableFixture f(std::string(inner) + "=\"say \"hi\" now\"\n" + unclosed + "=\"rest of line\n" + escaped +
                   "=\"two\\nlines \\\"q\\\"\"\n" + upperKey + "=\"never\"\n");
    MessageTable* t = &f.table;
    EXPECT_EQ(Translate(t, kTextStringTable, nullptr, "inner"), "say \"hi\" now");
    EXPECT_EQ(Translate(t, kTextStringTable, nullptr, "unclosed"), "rest of line");
    EXPECT_EQ(Translate(t, kTextStringTable, nullptr, "escaped"), "two\nlines \"q\"");
    // An upper-cased key does not match. The check is only made when upper-casing changed the key,
    // since a key of digits alone would still match.
    if (upperKey != upper) EXPECT_EQ(Translate(t, kTextStringTable, nullptr, "upper"), "upper");
}

TEST(TranslateText, LastLineWithoutLineEndIsCutAt255) {
    std::string text(400, 'x');
    // The entry has neither a closing quote nor a line end. All 400 characters would fit the
    // 1024-byte output, yet only 255 come back.
    TableFixture f("28968711=\"" + text);
    EXPECT_EQ(Translate(&f.table, kTextStringTable, nullptr, "Close"), std::string(255, 'x'));
}

// A damaged or crafted block reaches the installer unchecked: a translation whose
// conversions differ from the English text's is not used.
TEST(TranslateText, TranslationMustKeepTheConversions) {
    // From these cases: the translation must hold the same conversions in the same order, flags
    // and length modifiers included. "%%" counts as text, and a lone trailing '%' rejects it.
    const struct {
        const char* english;
        const char* translated;
        bool used;
    } cases[] = {
        {"Cannot create %s", "Kann %s nicht anlegen", true},
        {"Cannot create %s", "100%% kaputt: %s", true},
        {"%d of %s", "%d von %s", true},
        {"%-5d done", "%-5d fertig", true},
        {"Close", "Schliessen", true},
        {"Cannot create %s", "%n%n%n%n%s%n", false},
        {"Cannot create %s", "%s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s", false},
        {"Cannot create %s", "%x %x %x", false},
        {"Cannot create %s", "nicht anlegbar", false},
        {"%d of %s", "%s von %d", false},
        {"%d of %s", "%ld von %s", false},
        {"Cannot create %s", "Kann %s nicht anlegen %", false},
        {"Close", "100%", false},
        {"Close", "Schliessen %s", false},
    };
    for (auto& c : cases) {
        char key[9];
        FormatTextKey(TextKey(kTextStringTable, nullptr, c.english), key);
        // Each case gets a block with just its one entry.
        TableFixture f(std::string(key) + "=\"" + c.translated + "\"\n");
        EXPECT_EQ(Translate(&f.table, kTextStringTable, nullptr, c.english), c.used ? c.translated : c.english)
            << c.translated;
        // In place, as the installer's own lookup calls it.
        char buffer[256];
        strcpy(buffer, c.english);
        // With one buffer as both text and output, the key still comes from the English text
        // before the translation replaces it.
        TranslateText(&f.table, kTextStringTable, nullptr, buffer, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.used ? c.translated : c.english);
    }
}

TEST(TranslateText, SameBufferInAndOut) {
    TableFixture f("28968711=\"Schliessen\"\n");
    char buffer[16] = "Close";
    // "Schliessen" is 10 characters and fits in 16.
    TranslateText(&f.table, kTextStringTable, nullptr, buffer, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "Schliessen");
    char other[16] = "Error";
    // With no entry, the buffer's text is left as it was.
    TranslateText(&f.table, kTextStringTable, nullptr, other, other, sizeof(other));
    EXPECT_STREQ(other, "Error");
}

// The text is "H*V". Without a '*', both values stay 100. A missing, non-numeric or too small part
// becomes kMinDialogScale, and a too large one becomes kMaxDialogScale. For example, "161*90"
// clamps only h.
TEST(DialogScale, Parse) {
    struct Case {
        const char* text;
        int h, v;
    } cases[] = {{"", 100, 100}, {"120", 100, 100}, {"120*110", 120, 110}, {"80*", 80, kMinDialogScale},
                 {"150*90 wide", 150, 90},
                 // A larger dialog would leave a 1024 x 768 screen.
                 {"1000*1000", kMaxDialogScale, kMaxDialogScale}, {"161*90", kMaxDialogScale, 90},
                 // A smaller one would lose its texts; a damaged block's 0*0 shrank it to nothing.
                 {"*", kMinDialogScale, kMinDialogScale}, {"x*5y", kMinDialogScale, kMinDialogScale},
                 {"0*0", kMinDialogScale, kMinDialogScale}, {"49*50", kMinDialogScale, kMinDialogScale}};
    for (const Case& c : cases) {
        // Seeding -1 makes a case fail if ParseDialogScale leaves an output unset.
        int h = -1, v = -1;
        ParseDialogScale(c.text, &h, &v);
        EXPECT_EQ(h, c.h) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
    }
}

TEST(Direction, FromResourceOrEntry) {
    // The key is Key(kTextDialog, "LTR", "LTR"). Its text must be exactly "RTL", since lower case
    // does not count.
    TableFixture rtl("50a17ae8=\"RTL\"\n");
    DecideDirection(&rtl.table, false);
    EXPECT_TRUE(rtl.table.rightToLeft);

    TableFixture lower("50a17ae8=\"rtl\"\n");
    DecideDirection(&lower.table, false);
    EXPECT_FALSE(lower.table.rightToLeft);

    MessageTable none{};
    // Without an entry, the second argument decides.
    DecideDirection(&none, false);
    EXPECT_FALSE(none.rightToLeft);
    DecideDirection(&none, true);
    EXPECT_TRUE(none.rightToLeft);
}

// Each test writes a module image to a file, reads the block from it and releases it again.
class MessageFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A name of this process's own: tests run side by side (ctest -j, other checkouts).
        path_ = ::testing::TempDir() + "message_block_test_" + std::to_string(getpid()) + ".bin";
    }
    void TearDown() override {
        // Releases whatever ReadMessageBlock allocated, even if the test stopped early.
        FreeMessageTable(&table_);
        remove(path_.c_str());
    }
    void Write(const std::string& data) {
        FILE* f = fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    // A module image: filler, then the block at the given offset, then an archive.
    std::string Module(size_t markerOffset, const std::string& beforeMarker = "") {
        std::string data(markerOffset, 'M');
        data.replace(0, beforeMarker.size(), beforeMarker);
        data += "***messages** test\r\n28968711=\"Schliessen\"\r\n";
        // The zero byte ends the block, so the byte sequence after it is not part of the decoded
        // text.
        data += std::string(1, '\0') + "Kez!\x1a\x07";
        data += std::string(100, 'A');
        return data;
    }
    std::string path_;
    MessageTable table_{};
};

TEST_F(MessageFile, FoundAndDecoded) {
    Write(Module(3000));
    ReadMessageBlock(&table_, path_.c_str());
    ASSERT_NE(table_.block, nullptr);
    // The block starts at the marker and keeps its header line. Each CR LF becomes two form feeds.
    EXPECT_EQ(std::string(table_.block, table_.length), "***messages** test\x0C\x0C" "28968711=\"Schliessen\"\x0C\x0C");
    EXPECT_EQ(Translate(&table_, kTextStringTable, nullptr, "Close"), "Schliessen");
}

TEST_F(MessageFile, MarkerAcrossAReadBoundary) {
    // Offset 8187 puts the marker's first five characters before byte 8192 and the rest after it.
    Write(Module(8192 - 5));
    ReadMessageBlock(&table_, path_.c_str());
    EXPECT_NE(table_.block, nullptr);
}

TEST_F(MessageFile, SearchLimit) {
    // 523264 (511 × 1024) is the last marker offset still found; one byte later, the marker is not
    // found.
    Write(Module(523264));
    ReadMessageBlock(&table_, path_.c_str());
    EXPECT_NE(table_.block, nullptr);
    FreeMessageTable(&table_);

    Write(Module(523265));
    ReadMessageBlock(&table_, path_.c_str());
    EXPECT_EQ(table_.block, nullptr);
}

TEST_F(MessageFile, ArchiveBeforeMarkerMeansNoBlock) {
    // The same byte sequence that Module writes after the block appears near the start, ahead of
    // the marker, so no block is taken.
    Write(Module(4000, std::string("MZ") + "Kez!\x1a\x07"));
    ReadMessageBlock(&table_, path_.c_str());
    EXPECT_EQ(table_.block, nullptr);
}

TEST_F(MessageFile, MissingOrShortFile) {
    // A missing file leaves block null.
    ReadMessageBlock(&table_, (path_ + ".none").c_str());
    EXPECT_EQ(table_.block, nullptr);
    Write("***messages**");  // shorter than one search step
    ReadMessageBlock(&table_, path_.c_str());
    EXPECT_EQ(table_.block, nullptr);
}

TEST_F(MessageFile, BlockEndsAfter65536Bytes) {
    // With no zero byte, the block would run to 70,014 bytes, but it is cut to 65,536 bytes
    // counted from the marker.
    std::string data = "***messages**\n" + std::string(70000, 'b');
    Write(data);
    ReadMessageBlock(&table_, path_.c_str());
    ASSERT_NE(table_.block, nullptr);
    EXPECT_EQ(table_.length, 65536);
}

class LocalText : public ::testing::Test {
protected:
    void SetUp() override { ResetTestState(); }
    // Tests copy f.table, which points into storage freed when the test returns, so the global is
    // reset to an empty table.
    void TearDown() override { g_messageTable = MessageTable{}; }
};

TEST_F(LocalText, EnglishWithoutBlock) {
    // Ids 516 and 122 have no English text and give "".
    EXPECT_STREQ(LoadLocalText(125), "Close");
    EXPECT_STREQ(LoadLocalText(104), "The file \"%s\" header is corrupt");
    EXPECT_STREQ(LoadLocalText(516), "");
    EXPECT_STREQ(LoadLocalText(122), "");
}

TEST_F(LocalText, TranslatedThroughTheBlock) {
    TableFixture f("28968711=\"Schliessen\"\n1b0ecf0b=\"?\"\n");
    g_messageTable = f.table;
    EXPECT_STREQ(LoadLocalText(125), "Schliessen");
    // Id 126 has no entry in this block, so the English text is returned.
    EXPECT_STREQ(LoadLocalText(126), "Error");
    // Every id without a text gets the translation of the empty text.
    EXPECT_STREQ(LoadLocalText(516), "?");
}

// Calls fill eight buffers in turn. The first call takes buffer one and the next seven take the
// rest, so its text survives; the ninth call reuses buffer one and overwrites it.
TEST_F(LocalText, RingOfEightBuffers) {
    const char* first = LoadLocalText(125);
    for (int i = 0; i < 6; i++) LoadLocalText(126);
    const char* eighth = LoadLocalText(126);
    EXPECT_NE(first, eighth);
    EXPECT_STREQ(first, "Close");  // still intact after 7 more calls
    const char* ninth = LoadLocalText(100);
    EXPECT_EQ(first, ninth);
    EXPECT_STREQ(first, "Select destination folder");
}

}  // namespace
