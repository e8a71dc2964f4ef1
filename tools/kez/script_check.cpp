#include "script_check.h"

#include <stdio.h>

#include "base/error_report.h"
#include "kez_options.h"
#include "script/script_commands.h"

namespace {

const size_t kMaxLine = 4095;  // the installer's line buffer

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

int FindCommand(const std::u32string& name) {
    for (int c = 0; c < kScriptCommandCount; c++)
        if (SameName(name, kScriptCommandNames[c])) return c;
    return -1;
}

std::u32string Trimmed(const std::u32string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) b--;
    return s.substr(a, b - a);
}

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
           command == kCommandDelete || command == kCommandShortcut || command == kCommandSetup;
}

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
        if (line.empty() || line[0] == ';' || Trimmed(line).empty()) return;
        size_t eq = line.find('=');
        std::u32string name = eq == std::u32string::npos ? line : line.substr(0, eq);
        int command = FindCommand(name);
        if (command < 0) {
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
        if (eq == std::u32string::npos && NeedsValue(command))
            Warn(number, std::string(kScriptCommandNames[command]) + " needs a value: " +
                             kScriptCommandNames[command] + "=...");
        if ((command == kCommandText && eq == std::u32string::npos) || command == kCommandLicense) {
            inBlock_ = true;
            blockHasText_ = false;
            blockLine_ = number;
        }
    }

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
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += (char32_t)(bytes[i] | bytes[i + 1] << 8);
    } else {
        if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) from = 3;
        for (size_t i = from; i < bytes.size(); i++) text += (char32_t)bytes[i];
    }
    // Text has no zero bytes and next to no control characters.
    size_t controls = 0, firstControl = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        bool allowed = c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A;
        if (allowed) continue;
        if (controls++ == 0) firstControl = i;
        if (c == 0 || controls * 50 >= text.size()) {
            ReportError("%s is not an installer script: binary data (byte %u is 0x%02X); nothing written",
                        fileName.c_str(), (unsigned)(from + firstControl), (unsigned)text[firstControl]);
            RecordExitCode(kExitUsage);
            return false;
        }
    }
    Checker checker(fileName);
    size_t number = 0;
    std::u32string line;
    for (size_t i = 0; i <= text.size(); i++) {
        char32_t c = i < text.size() ? text[i] : 0;
        if (i == text.size() || c == '\n' || c == '\r') {
            if (i == text.size() && line.empty()) break;
            checker.Line(++number, line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
            continue;
        }
        line += c;
    }
    checker.End(number);
    if (controls > 0) {
        ReportError("%s: control character 0x%02X at byte %u", fileName.c_str(), (unsigned)text[firstControl],
                    (unsigned)(from + firstControl));
        RecordExitCode(kExitWarning);
    }
    if (checker.Warnings() > 0) RecordExitCode(kExitWarning);
    return true;
}
