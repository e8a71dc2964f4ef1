#include "pack/message_block_writer.h"

#include <string.h>

#include "pack/code_page.h"
#include "ui/message_table.h"

namespace {

// What the installer's buffers hold, terminator excluded: texts by string id come
// through 256-byte buffers, dialog texts through 1024-byte ones.
const size_t kStringTextMax = 255;
const size_t kDialogTextMax = 1023;

std::string Describe(const TranslationEntry& entry) {
    return "line " + std::to_string(entry.line) + ": " + (entry.dialog.empty() ? "" : entry.dialog + " ") +
           QuoteTranslationText(entry.english);
}

bool Convert(const std::string& text, int codePage, const std::string& what, std::string& out, std::string& error) {
    std::string unmappable;
    switch (Utf8ToCodePage(text, codePage, out, unmappable)) {
        case kCodePageConverted: return true;
        case kCodePageUnknown:
            error = "this system cannot convert text to code page " + std::to_string(codePage);
            return false;
        case kCodePageUnmappable:
            error = what + ": the character " + unmappable + " has no form in code page " + std::to_string(codePage);
            return false;
    }
    return false;
}

// The printf conversions of a text in order ("%s", "%d", ...; "%%" is none), which
// the installer fills with its own arguments: a translation must keep them.
std::string Conversions(const std::string& text) {
    std::string list;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            i++;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && strchr("-+ #0123456789.lhI", text[j]) != nullptr) j++;
        list += text.substr(i, j < text.size() ? j - i + 1 : j - i);
        list += ' ';
        i = j;
    }
    return list;
}

void AppendLine(std::vector<uint8_t>& block, uint32_t key, const std::string& ansi) {
    char hex[9];
    FormatTextKey(key, hex);
    // Every backslash is escaped, also a double-byte character's trail byte, which
    // the installer would otherwise take for the start of an escape.
    std::string line = std::string(hex) + "=" + QuoteTranslationText(ansi) + "\r\n";
    block.insert(block.end(), line.begin(), line.end());
}

}  // namespace

bool BuildMessageBlock(const TranslationFile& file, std::vector<uint8_t>& block, std::string& error) {
    block.clear();
    // Two asterisks, then "*messages**": the marker the installer looks for.
    std::string marker = std::string("**") + "*messages** code page " + std::to_string(file.codePage) + "\r\n";
    block.insert(block.end(), marker.begin(), marker.end());

    if (file.rightToLeft) AppendLine(block, TextKey(kTextDialog, "LTR", "LTR"), "RTL");
    for (const DialogScale& scale : file.scales)
        AppendLine(block, TextKey(kTextDialog, scale.dialog.c_str(), ""),
                   std::to_string(scale.horizontal) + "*" + std::to_string(scale.vertical));

    for (const TranslationEntry& entry : file.entries) {
        std::string what = Describe(entry);
        for (char c : entry.translated)
            if ((unsigned char)c < 0x20 && c != '\n' && c != '\r' && c != '\t') {
                error = what + ": the translation holds a control character";
                return false;
            }
        bool stringTable = entry.dialog.empty();
        std::string conversions = stringTable ? Conversions(entry.english) : std::string();
        if (stringTable && conversions != Conversions(entry.translated)) {
            error = what + ": the translation must keep the % conversions of the English text, in order (" +
                    (conversions.empty() ? std::string("none") : conversions) + ")";
            return false;
        }
        std::string english, translated;
        if (!Convert(entry.english, file.codePage, what, english, error) ||
            !Convert(entry.translated, file.codePage, what, translated, error))
            return false;
        size_t max = stringTable ? kStringTextMax : kDialogTextMax;
        if (translated.size() > max) {
            error = what + ": the translation takes " + std::to_string(translated.size()) + " bytes in code page " +
                    std::to_string(file.codePage) + ", the installer holds at most " + std::to_string(max);
            return false;
        }
        uint32_t key = stringTable ? TextKey(kTextStringTable, nullptr, english.c_str())
                                   : TextKey(kTextDialog, entry.dialog.c_str(), english.c_str());
        AppendLine(block, key, translated);
    }
    // The block ends here, not in the archive that follows.
    block.push_back(0);
    if (block.size() > kMessageBlockMax) {
        error = "the translations take " + std::to_string(block.size()) + " bytes, the installer reads at most " +
                std::to_string(kMessageBlockMax);
        return false;
    }
    return true;
}
