/*
 * Turns a stored script into the bytes the comment keeps. Input is recognised as UTF-16LE with a
 * byte-order mark, as UTF-8 with or without its mark, or as other 8-bit text. ASCII and non-UTF-8
 * input pass through unchanged. Otherwise the text is decoded to wide characters, then written
 * either as UTF-16LE (code page 0) or converted line by line to the given code page.
 */
#include "script_comment.h"

#include "base/error_report.h"
#include "command_failure.h"
#include "kez_host.h"
#include "kez_options.h"
#include "pack/code_page.h"
#include "platform/text_encoding.h"

bool CommentBytes(const std::string& fileName, const std::vector<uint8_t>& text, int codePage,
                  std::vector<uint8_t>& out, bool* utf16) {
    *utf16 = false;
    std::vector<WideChar> wide;
    // A UTF-16LE byte-order mark skips the ASCII and UTF-8 checks. The text after the mark is read
    // as little-endian pairs.
    if (text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE) {
        // An odd final byte has no partner and is dropped.
        for (size_t i = 2; i + 1 < text.size(); i += 2) wide.push_back((WideChar)(text[i] | text[i + 1] << 8));
    } else {
        size_t from = (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) ? 3 : 0;
        bool ascii = true;
        for (size_t i = from; i < text.size(); i++)
            if (text[i] >= 0x80 || text[i] == 0) ascii = false;
        // A zero byte also counts as non-ASCII. Text that fails UTF-8 validation is kept as raw
        // 8-bit bytes, minus any UTF-8 mark.
        if (ascii || !IsValidUtf8(text.data() + from, text.size() - from)) {
            out.assign(text.begin() + (long)from, text.end());
            return true;
        }
        std::string source(text.begin() + (long)from, text.end());
        // Each UTF-8 byte yields at most one UTF-16 unit, so this size always fits. The extra slot
        // holds the terminator that WideLength trims back to.
        wide.resize(source.size() + 1);
        DecodeUtf8(source.c_str(), wide.data(), wide.size());
        wide.resize(WideLength(wide.data()));
    }
    // With no known code page, the output is UTF-16LE without a byte-order mark, and the caller is
    // told so.
    if (codePage == 0) {
        out.clear();
        for (WideChar c : wide) {
            out.push_back((uint8_t)c);
            out.push_back((uint8_t)(c >> 8));
        }
        *utf16 = true;
        return true;
    }
    wide.push_back(0);
    std::string utf8 = WideToUtf8(wide.data());
    out.clear();
    size_t number = 0;
    // Lines keep their '\n' so the converted bytes join back unchanged. Counting lines here gives
    // the line number for the error.
    for (size_t at = 0; at < utf8.size();) {
        size_t end = utf8.find('\n', at);
        end = end == std::string::npos ? utf8.size() : end + 1;
        std::string line = utf8.substr(at, end - at), converted, unmappable;
        number++;
        at = end;
        CodePageResult result = Utf8ToCodePage(line, codePage, converted, unmappable);
        if (result == kCodePageUnknown) {
            Fail(kExitFatal, "This system cannot convert the script %s to code page %d", fileName.c_str(), codePage);
            return false;
        }
        if (result == kCodePageUnmappable) {
            size_t column = 1;
            // Columns count characters, not bytes: continuation bytes are skipped. Example: in
            // "aé✓" with ✓ unmappable, 'a' and é's lead byte count, so the column is 3.
            for (size_t i = 0; i < line.find(unmappable); i++) column += ((uint8_t)line[i] & 0xC0) != 0x80;
            Fail(kExitUsage,
                 "%s line %u, column %u: the character %s has no form in code page %d, the installer's "
                 "(named by the -lang file); nothing written",
                 fileName.c_str(), (unsigned)number, (unsigned)column, unmappable.c_str(), codePage);
            return false;
        }
        out.insert(out.end(), converted.begin(), converted.end());
    }
    return true;
}
