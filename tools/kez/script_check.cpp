/*
 * Checks an installer script before it is stored. CheckScript decodes the bytes (UTF-16LE with a
 * BOM, otherwise one character per byte after an optional UTF-8 BOM) and rejects binary data. It
 * then feeds each line to a Checker, which tracks text blocks and warns about lines the installer
 * would ignore or misread. CheckShortcuts makes its own pass over the same bytes, checking
 * Shortcut and Uninstall lines against the archive's stored names. Warnings name the file and line
 * and set kExitWarning; only binary data makes CheckScript return false.
 */
#include "script_check.h"

#include <stdio.h>
#include <string.h>

#include "base/error_report.h"
#include "command_failure.h"
#include "kez_options.h"
#include "script/script_commands.h"
#include "script/script_line.h"
#include "script/shortcut_fields.h"

namespace {

// Line() warns about any line longer than this.
const size_t kMaxLine = 4095;  // the installer's line buffer

// Compares a code-point string with a C string, ignoring ASCII case only, so "TITLE" matches
// "Title". Both strings must end together, so a prefix never matches.
bool SameName(const std::u32string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; i++) {
        char32_t x = a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return i == a.size() && b[i] == 0;
}

// Returns the index into kScriptCommandNames, or -1. The name must match exactly apart from case,
// so surrounding spaces make the lookup fail.
int FindCommand(const std::u32string& name) {
    for (int c = 0; c < kScriptCommandCount; c++)
        if (SameName(name, kScriptCommandNames[c])) return c;
    return -1;
}

// Strips only spaces and tabs at both ends; an all-blank string becomes empty.
std::u32string Trimmed(const std::u32string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) b--;
    return s.substr(a, b - a);
}

// Builds an ASCII preview for messages, with non-ASCII shown as '?'. A 41-character name prints
// whole, while a 42-character one prints 41 characters plus "...".
std::string Shown(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (out.size() > 40) return out + "...";
        out += c < 0x80 ? (char)c : '?';
    }
    return out;
}

// Commands that do nothing useful without "=VALUE".
bool NeedsValue(int command) {
    return command == kCommandPath || command == kCommandTitle || command == kCommandPresetup ||
           command == kCommandDelete || command == kCommandShortcut || command == kCommandSetup ||
           command == kCommandUninstall;
}

// Line must be called for each line in order, then End once. inBlock_ runs from the opening
// command to a '}' line, blockHasText_ becomes true at the first line that is not '{', and
// blockLine_ holds the opening command's line number.
class Checker {
public:
    explicit Checker(const std::string& fileName) : file_(fileName) {}

    void Warn(size_t line, const std::string& text) {
        ReportError("%s line %u: %s", file_.c_str(), (unsigned)line, text.c_str());
        warnings_++;
    }
    int Warnings() const { return warnings_; }

    void Line(size_t number, const std::u32string& line) {
        if (line.size() > kMaxLine) Warn(number, "longer than 4095 characters: the installer cuts it");
        // Inside a block, a line starting with '}' closes it, and '{' lines before any text are
        // skipped.
        if (inBlock_) {
            if (!line.empty() && line[0] == '}') {
                inBlock_ = false;
                return;
            }
            if (!blockHasText_ && !line.empty() && line[0] == '{') return;
            if (!blockHasText_ && number == blockLine_ + 1)
                Warn(number, "the text block after line " + std::to_string(blockLine_) + " does not begin with a '{' line");
            blockHasText_ = true;
            // Block lines are read as script lines too.
            size_t eq = line.find('=');
            if (eq != std::u32string::npos && FindCommand(line.substr(0, eq)) >= 0)
                Warn(number, "this line of a text block is also carried out as the command " + Shown(line.substr(0, eq)));
            return;
        }
        // Outside blocks, empty lines, blank lines and ';' comments are skipped.
        if (line.empty() || line[0] == ';' || Trimmed(line).empty()) return;
        size_t eq = line.find('=');
        std::u32string name = eq == std::u32string::npos ? line : line.substr(0, eq);
        int command = FindCommand(name);
        if (command < 0) {
            // When the exact lookup fails, looking up the trimmed name tells a spacing mistake
            // such as " NAME =x" apart from an unknown name.
            int loose = FindCommand(Trimmed(name));
            if (loose >= 0)
                Warn(number, std::string("spaces around the command name ") + kScriptCommandNames[loose] +
                                 ": the installer ignores the line");
            else if (eq != std::u32string::npos)
                Warn(number, "unknown command '" + Shown(name) + "': the installer ignores the line");
            else
                Warn(number, "not a command (NAME=VALUE, or ';' for a comment): the installer ignores the line");
            return;
        }
        // Only the commands listed in NeedsValue warn when they have no '='.
        if (eq == std::u32string::npos && NeedsValue(command))
            Warn(number, std::string(kScriptCommandNames[command]) + " needs a value: " +
                             kScriptCommandNames[command] + "=...");
        // License always opens a text block; Text opens one only when it has no '='.
        if ((command == kCommandText && eq == std::u32string::npos) || command == kCommandLicense) {
            inBlock_ = true;
            blockHasText_ = false;
            blockLine_ = number;
        }
    }

    // A block still open at the end is reported at the last line's number.
    void End(size_t lines) {
        if (inBlock_)
            Warn(lines, "the text block after line " + std::to_string(blockLine_) +
                            " has no closing '}' line: it runs to the end of the script");
    }

private:
    std::string file_;
    int warnings_ = 0;
    bool inBlock_ = false;
    bool blockHasText_ = false;
    size_t blockLine_ = 0;
};

}  // namespace

bool CheckScript(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    std::u32string text;
    size_t from = 0;
    // UTF-16LE units become characters one for one, and an odd trailing byte is dropped.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += (char32_t)(bytes[i] | bytes[i + 1] << 8);
    } else {
        if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) from = 3;
        // UTF-8 sequences are not decoded: each byte of a non-ASCII character becomes its own
        // character, all at or above 0x80 and so allowed.
        for (size_t i = from; i < bytes.size(); i++) text += (char32_t)bytes[i];
    }
    // Text has no zero bytes and next to no control characters.
    size_t controls = 0, firstControl = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        bool allowed = c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A;
        if (allowed) continue;
        if (controls++ == 0) firstControl = i;
        // A zero, or control characters reaching one in 50, marks binary data. In a 100-character
        // text the second control character fails, since 2 × 50 >= 100.
        if (c == 0 || controls * 50 >= text.size()) {
            Fail(kExitUsage, "%s is not an installer script: binary data (byte %u is 0x%02X); nothing written",
                 fileName.c_str(), (unsigned)(from + firstControl), (unsigned)text[firstControl]);
            return false;
        }
    }
    Checker checker(fileName);
    size_t number = 0;
    std::u32string line;
    // The loop runs one step past the end so that a last line without a newline is still checked.
    for (size_t i = 0; i <= text.size(); i++) {
        char32_t c = i < text.size() ? text[i] : 0;
        if (i == text.size() || c == '\n' || c == '\r') {
            // A trailing newline does not produce an extra empty line.
            if (i == text.size() && line.empty()) break;
            checker.Line(++number, line);
            line.clear();
            // CR LF counts as one line break, while a lone CR or LF each end a line, so "a\n\nb"
            // is three lines.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
            continue;
        }
        line += c;
    }
    checker.End(number);
    // A few control characters only warn, and only the first one is named.
    if (controls > 0) {
        ReportError("%s: control character 0x%02X at byte %u", fileName.c_str(), (unsigned)text[firstControl],
                    (unsigned)(from + firstControl));
        RecordExitCode(kExitWarning);
    }
    if (checker.Warnings() > 0) RecordExitCode(kExitWarning);
    return true;
}

namespace {

// The names a Shortcut source may name: stored names, compared as Windows does
// (without regard to ASCII case, either separator).
const std::vector<std::string>* g_archiveNames = nullptr;

// Folds a name for comparison, e.g. "./Bin/App.EXE" becomes "bin\app.exe"; leading ".\" parts are
// removed repeatedly.
std::string FoldedName(std::string name) {
    for (char& c : name) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    }
    while (name.compare(0, 2, ".\\") == 0) name.erase(0, 2);
    return name;
}

// Scans linearly, folding every stored name on each call. It reads g_archiveNames, so it only
// works while CheckShortcuts has set that pointer.
bool InArchive(const char* name) {
    std::string wanted = FoldedName(name);
    for (const std::string& stored : *g_archiveNames)
        if (FoldedName(stored) == wanted) return true;
    return false;
}

// Treats a drive letter such as "C:" or a leading separator of either kind as absolute.
bool Absolute(const char* path) {
    return (path[0] != 0 && path[1] == ':') || path[0] == '\\' || path[0] == '/';
}

}  // namespace

void CheckShortcuts(const std::string& fileName, const std::vector<uint8_t>& bytes,
                    const std::vector<std::string>& archiveNames) {
    std::string text;
    // Converts UTF-16LE to UTF-8 one unit at a time: up to 0x7F gives one byte, up to 0x7FF two,
    // and above that three.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            uint32_t c = bytes[i] | bytes[i + 1] << 8;
            if (c < 0x80) {
                text += (char)c;
            } else if (c < 0x800) {
                text += (char)(0xC0 | c >> 6);
                text += (char)(0x80 | (c & 0x3F));
            } else {
                text += (char)(0xE0 | c >> 12);
                text += (char)(0x80 | ((c >> 6) & 0x3F));
                text += (char)(0x80 | (c & 0x3F));
            }
        }
    } else {
        size_t from = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        // Without a UTF-16 BOM the bytes are used as they are, after any UTF-8 BOM is dropped.
        text.assign(bytes.begin() + (long)from, bytes.end());
    }
    // InArchive is handed to SplitShortcutSource as a plain function, so it reaches the names
    // through this pointer until it is cleared at the end.
    g_archiveNames = &archiveNames;
    bool warned = false;
    bool tempMode = false;
    size_t uninstallLine = 0;
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        number++;
        // Steps over CR LF as a single break. At the end of the text `at` moves past the size,
        // which ends the loop.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        size_t eq = line.find('=');
        // TempMode is noticed before the length filter below, and with or without '=', so any such
        // line counts.
        if (FindCommand(std::u32string(line.begin(), eq == std::string::npos ? line.end() : line.begin() + (long)eq)) ==
            (int)kCommandTempMode)
            tempMode = true;
        // Lines whose name or value would not fit the installer's fields are skipped; the value
        // plus its '=' must fit within kScriptTextSize.
        if (eq == std::string::npos || eq > kScriptTextSize - 1 || line.size() - eq > kScriptTextSize) continue;
        std::u32string name(line.begin(), line.begin() + (long)eq);
        int command = FindCommand(name);
        if (command != (int)kCommandShortcut && command != (int)kCommandUninstall) continue;
        std::string value = line.substr(eq + 1);
        // SplitField fills one field per call and returns where the next field starts.
        static char fields[kScriptFieldCount][kScriptTextSize];
        const char* p = value.c_str();
        for (uint32_t f = 0; f < kScriptFieldCount; f++) p = SplitField(p, fields[f]);
        if (command == (int)kCommandUninstall) {
            // Only the first Uninstall line's number is kept, for the messages after the loop.
            if (uninstallLine == 0) uninstallLine = number;
            if (fields[0][0] == 0) {
                ReportError("%s line %u: Uninstall needs the product's name: Uninstall=NAME[,PUBLISHER[,VERSION]]",
                            fileName.c_str(), (unsigned)number);
                warned = true;
            }
            continue;
        }
        // The kind letter is compared in upper case. An empty kind passes without a warning.
        char kind = (char)(fields[0][0] >= 'a' && fields[0][0] <= 'z' ? fields[0][0] - 32 : fields[0][0]);
        if (kind != 0 && kind != 'P' && kind != 'S' && kind != 'T' && kind != 'D') {
            ReportError("%s line %u: unknown Shortcut kind '%s': the installer puts the shortcut on the desktop "
                        "(P programs menu, S Start menu, T Startup, D desktop)",
                        fileName.c_str(), (unsigned)number, fields[0]);
            warned = true;
        }
        // Sources the installer finds elsewhere (absolute, from the environment) are
        // not the archive's to check.
        if (fields[1][0] == 0 || strchr(fields[1], '%') != nullptr) continue;
        static char target[kShortcutFieldSize], arguments[kShortcutFieldSize];
        // SplitShortcutSource separates the program from its arguments and consults InArchive
        // while doing so.
        SplitShortcutSource(fields[1], InArchive, target, arguments);
        // Absolute targets are outside the archive; any other target must match a stored name.
        if (Absolute(target) || InArchive(target)) continue;
        ReportError("%s line %u: the Shortcut source %s is not in the archive: the shortcut would point to nothing",
                    fileName.c_str(), (unsigned)number, target);
        warned = true;
    }
    // This is checked after every line is read because TempMode may come after Uninstall.
    if (uninstallLine != 0 && tempMode) {
        ReportError("%s line %u: Uninstall with TempMode: the temporary folder goes at the end, nothing is registered",
                    fileName.c_str(), (unsigned)uninstallLine);
        warned = true;
    }
    // The uninstaller and its record are written over files of these names.
    for (const char* own : {"uninstall.exe", "uninstall.txt"}) {
        // These names only matter when the script has an Uninstall line.
        if (uninstallLine == 0 || !InArchive(own)) continue;
        ReportError("%s line %u: the archive's %s is replaced by the uninstaller's own", fileName.c_str(),
                    (unsigned)uninstallLine, own);
        warned = true;
    }
    g_archiveNames = nullptr;
    // Shortcut problems only set kExitWarning; nothing stops the run.
    if (warned) RecordExitCode(kExitWarning);
}
