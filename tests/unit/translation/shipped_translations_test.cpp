/*
 * Checks the translation files shipped with the sources against the list of texts from
 * TranslationKeys. Each file must read and build into a block. It must name only known keys and
 * cover every key, matched by dialog name and English text joined with '|'. TranslationTemplate
 * must write a file that reads back with its code page and a line for every key.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "pack/message_block_writer.h"
#include "pack/translation_file.h"
#include "pack/translation_keys.h"

namespace {

// The translations shipped in examples/translations translate every text of the
// stub as built, and kez accepts them.
TEST(ShippedTranslations, CoverEveryText) {
    size_t count = 0;
    // With a count of zero the coverage loop below would check nothing, so that case fails first.
    const TranslationKey* keys = TranslationKeys(&count);
    ASSERT_GT(count, 0u);
    for (const char* name : {"de.txt", "he.txt"}) {
        // KEZ_SOURCE_DIR is defined outside the code and points at the source tree holding
        // examples/translations.
        std::string path = std::string(KEZ_SOURCE_DIR) + "/examples/translations/" + name;
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        std::vector<char> data;
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
        fclose(f);

        TranslationFile file;
        std::string error;
        ASSERT_TRUE(ReadTranslationFile(data.data(), data.size(), file, error)) << name << ": " << error;
        std::vector<uint8_t> block;
        EXPECT_TRUE(BuildMessageBlock(file, block, error)) << name << ": " << error;

        std::set<std::string> translated;
        for (const TranslationEntry& e : file.entries) {
            EXPECT_TRUE(IsTranslationKey(e.dialog, e.english)) << name << " line " << e.line << ": not a text of the stub";
            // String-table entries have an empty dialog, so their key starts with '|'.
            translated.insert(e.dialog + "|" + e.english);
        }
        for (size_t i = 0; i < count; i++) {
            // A null dialog in the key list stands for the string table and maps to the empty name
            // used in the file entries.
            std::string dialog = keys[i].dialog != nullptr ? keys[i].dialog : "";
            EXPECT_EQ(translated.count(dialog + "|" + keys[i].english), 1u)
                << name << " lacks " << dialog << " " << QuoteTranslationText(keys[i].english);
        }
    }
}

// kez keys writes a file that kez reads back: every text, none yet translated.
TEST(TranslationTemplate, ReadsBackWithEveryKey) {
    std::string text = TranslationTemplate(1252);
    TranslationFile file;
    std::string error;
    ASSERT_TRUE(ReadTranslationFile(text.data(), text.size(), file, error)) << error;
    EXPECT_EQ(file.codePage, 1252);
    // Every translation in the template is "", and an empty translation adds no entry, so none are
    // read.
    EXPECT_TRUE(file.entries.empty());
    size_t count = 0;
    const TranslationKey* keys = TranslationKeys(&count);
    for (size_t i = 0; i < count; i++) {
        // The expected line: an optional dialog name and a space, the quoted English text, then '
        // = ""'.
        std::string line = (keys[i].dialog != nullptr ? std::string(keys[i].dialog) + " " : std::string()) +
                           QuoteTranslationText(keys[i].english) + " = \"\"\n";
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

}  // namespace
