/*
 * Parses a translator's UTF-8 text file line by line into a TranslationFile, and quotes texts back
 * into the same literal form. ReadTranslationFile splits the data into lines and rejects any line
 * that is not valid UTF-8 or holds a control character other than tab. It then hands the line to a
 * LineParser, whose cursor methods read either a setting (codepage, rtl, scale) or an entry: an
 * optional dialog name, a quoted English text, '=' and a quoted translation. Keys built by KeyName
 * in the form QuoteTranslationText writes catch repeated entries, and the first fault stops
 * parsing with a "line N:" message.
 */
#include "pack/translation_file.h"

#include <string.h>

#include <set>

#include "ui/message_table.h"

namespace {

// IsAnsiCodePage accepts exactly these values, and the codepage error message lists them by hand,
// so the two must change together.
const int kAnsiCodePages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
// Within these a dialog still fits a 1024 x 768 screen and its texts stay readable.
const int kMinScale = kMinDialogScale;
const int kMaxScale = kMaxDialogScale;

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Length of the UTF-8 sequence at p (at most n bytes), 0 when it is not valid.
size_t Utf8Length(const unsigned char* p, size_t n) {
    // Lead bytes outside the ranges below (continuation bytes, C0, C1, F5 and above) give 0.
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t length;
    unsigned min;
    unsigned value;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, min = 0x80, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, min = 0x800, value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, min = 0x10000, value = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the line is invalid.
    if (length > n) return 0;
    for (size_t i = 1; i < length; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong forms and values outside Unicode. For example, E0 80 80 decodes to 0, which
    // is below 0x800, and F4 90 80 80 gives 0x110000. Surrogate values are rejected too.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

// A cursor over one line. s_ is a reference, so the line must outlive the parser. Word and Peek
// read at the cursor as it stands, while the other readers skip blanks first. Every failure goes
// through Fail, which prefixes the line number.
class LineParser {
public:
    LineParser(const std::string& line, int number) : s_(line), p_(0), number_(number) {}

    void SkipBlanks() {
        while (p_ < s_.size() && IsBlank(s_[p_])) p_++;
    }
    bool AtEnd() {
        SkipBlanks();
        return p_ >= s_.size();
    }
    char Peek() { return p_ < s_.size() ? s_[p_] : 0; }
    std::string Word() {
        size_t start = p_;
        while (p_ < s_.size() && IsNameChar(s_[p_])) p_++;
        return s_.substr(start, p_ - start);
    }
    bool Number(int* value) {
        SkipBlanks();
        size_t start = p_;
        // Digits stop being added once v passes 100000, so v is at most 1000009 and the int cast
        // cannot overflow. A longer number leaves a digit under the cursor and fails the check
        // below.
        long v = 0;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9' && v <= 100000) v = v * 10 + (s_[p_++] - '0');
        *value = (int)v;
        // The number must end at a blank or at the line's end, so "120%" or "12a" is rejected.
        return p_ > start && (p_ >= s_.size() || IsBlank(s_[p_]));
    }
    bool Quoted(std::string& out, std::string& error) {
        SkipBlanks();
        if (Peek() != '"') return Fail("a text in double quotes was expected", error);
        p_++;
        out.clear();
        while (p_ < s_.size()) {
            char c = s_[p_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash at the line's end reads as e = 0 and falls to the unknown-escape error
            // with no character named.
            char e = p_ < s_.size() ? s_[p_++] : 0;
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                default:
                    return Fail(std::string("unknown escape \\") + (e != 0 ? std::string(1, e) : std::string()) +
                                    " (use \\n \\r \\t \\\" or \\\\)",
                                error);
            }
        }
        // Reached when the line ends inside the quotes; a text never spans lines.
        return Fail("the text has no closing double quote", error);
    }
    bool Expect(char c, std::string& error) {
        SkipBlanks();
        if (Peek() != c) return Fail(std::string("'") + c + "' was expected", error);
        p_++;
        return true;
    }
    bool ExpectEnd(std::string& error) {
        if (!AtEnd()) return Fail("unexpected text after the line's end: " + s_.substr(p_), error);
        return true;
    }
    bool Fail(const std::string& what, std::string& error) {
        error = "line " + std::to_string(number_) + ": " + what;
        return false;
    }

private:
    const std::string& s_;
    size_t p_;
    int number_;
};

// Builds the key in the same form as the left side of a template line, e.g. STARTDLG "Install".
// String-table texts have no dialog part, so "Close" and STARTDLG "Close" are different keys.
std::string KeyName(const std::string& dialog, const std::string& english) {
    return (dialog.empty() ? std::string() : dialog + " ") + QuoteTranslationText(english);
}

}  // namespace

bool IsAnsiCodePage(int codePage) {
    for (int c : kAnsiCodePages)
        if (c == codePage) return true;
    return false;
}

// Undoes nothing that LineParser::Quoted does not redo: exactly its five escapes are written, and
// every other byte, multibyte UTF-8 included, passes unchanged. For example, a"b becomes "a\"b".
std::string QuoteTranslationText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

bool ReadTranslationFile(const char* data, size_t size, TranslationFile& out, std::string& error) {
    // out is reset first, so settings from an earlier call never carry over.
    out = TranslationFile();
    const unsigned char* bytes = (const unsigned char*)data;
    // A UTF-8 byte order mark is skipped.
    size_t pos = (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
    int lineNumber = 0;
    bool haveCodePage = false;
    std::set<std::string> seen;  // keys of the entries so far, empty translations included
    while (pos < size) {
        lineNumber++;
        size_t end = pos;
        while (end < size && bytes[end] != '\n') end++;
        // Only a \r just before the \n is stripped, so CRLF files read like LF files; a \r
        // anywhere else is caught below as a control character.
        size_t stop = end > pos && bytes[end - 1] == '\r' ? end - 1 : end;
        std::string line(data + pos, stop - pos);
        // When the last line has no newline, end equals size and pos passes size, which ends the
        // loop. A final newline adds no empty line.
        pos = end + 1;
        LineParser parser(line, lineNumber);
        // The whole line is validated before parsing, comment lines included.
        for (size_t i = 0; i < line.size();) {
            size_t n = Utf8Length((const unsigned char*)line.data() + i, line.size() - i);
            if (n == 0) return parser.Fail("not UTF-8 text (save the file as UTF-8)", error);
            unsigned char c = (unsigned char)line[i];
            // Tab is let through because it serves as a blank between tokens.
            if (c < 0x20 && c != '\t') return parser.Fail("a control character; write \\n, \\r or \\t instead", error);
            i += n;
        }
        // A '#' makes a comment only as the first non-blank character.
        if (parser.AtEnd() || parser.Peek() == '#') continue;

        std::string dialog;
        // A word directly before a quote is taken as a dialog name before the setting names are
        // tried, so a dialog called codepage, rtl or scale still reads as an entry.
        if (parser.Peek() != '"') {
            std::string word = parser.Word();
            if (word.empty()) return parser.Fail("a setting, a dialog name or a quoted text was expected", error);
            parser.SkipBlanks();
            if (parser.Peek() == '"') {
                dialog = word;
            } else if (word == "codepage") {
                int value;
                // A repeated codepage is an error, while rtl may simply repeat.
                if (haveCodePage) return parser.Fail("the code page is given twice", error);
                if (!parser.Number(&value) || !IsAnsiCodePage(value))
                    return parser.Fail(
                        "codepage takes the installer's ANSI code page: 874, 932, 936, 949, 950 or 1250 to 1258",
                        error);
                out.codePage = value;
                haveCodePage = true;
                if (!parser.ExpectEnd(error)) return false;
                continue;
            } else if (word == "rtl") {
                out.rightToLeft = true;
                if (!parser.ExpectEnd(error)) return false;
                continue;
            } else if (word == "scale") {
                parser.SkipBlanks();
                DialogScale scale;
                scale.dialog = parser.Word();
                scale.line = lineNumber;
                if (scale.dialog.empty()) return parser.Fail("scale takes a dialog name and two percentages", error);
                // Both percentages must parse and lie within kMinScale..kMaxScale inclusive; a
                // missing second number fails here too.
                if (!parser.Number(&scale.horizontal) || !parser.Number(&scale.vertical) || scale.horizontal < kMinScale ||
                    scale.vertical < kMinScale || scale.horizontal > kMaxScale || scale.vertical > kMaxScale)
                    return parser.Fail("scale takes a dialog name and two percentages from " + std::to_string(kMinScale) +
                                           " to " + std::to_string(kMaxScale),
                                       error);
                // Duplicates are checked per dialog name by a linear search of the scales so far.
                for (const DialogScale& s : out.scales)
                    if (s.dialog == scale.dialog) return parser.Fail("the scale of " + s.dialog + " is given twice", error);
                out.scales.push_back(scale);
                if (!parser.ExpectEnd(error)) return false;
                continue;
            } else {
                return parser.Fail("unknown setting '" + word + "' (codepage, rtl or scale)", error);
            }
        }

        TranslationEntry entry;
        entry.dialog = dialog;
        entry.line = lineNumber;
        if (!parser.Quoted(entry.english, error) || !parser.Expect('=', error) ||
            !parser.Quoted(entry.translated, error) || !parser.ExpectEnd(error))
            return false;
        // The empty text's key is the scale entry of a dialog, or the answer for
        // every string id without text.
        if (entry.english.empty()) return parser.Fail("the English text is empty", error);
        std::string key = KeyName(dialog, entry.english);
        // Empty translations enter seen as well, so a key given twice fails even when both
        // translations are empty.
        if (!seen.insert(key).second) return parser.Fail(key + " is translated twice", error);
        // Only filled translations are kept; an empty one still counted as seen above.
        if (!entry.translated.empty()) out.entries.push_back(entry);
    }
    // Checked only after every line, so the codepage line may appear anywhere in the file.
    if (!haveCodePage) {
        error = "no codepage line: name the installer's ANSI code page, e.g. codepage 1252";
        return false;
    }
    return true;
}
