// Translation files: the UTF-8 text a translator writes, turned by kez into the
// installer's message block.
//
//   # comment
//   codepage 1252                  the installer's ANSI code page (required)
//   rtl                            right-to-left dialogs (optional)
//   scale STARTDLG 120 110         a dialog's width and height in percent (optional)
//   "Close" = "Schliessen"         a string-table text
//   STARTDLG "Install" = "Installieren"   a text of one dialog
//
// Quoted texts take the escapes \n \r \t \" and \\. An empty translation leaves the
// text in English.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

struct TranslationEntry {
    std::string dialog;      // empty for string-table texts
    std::string english;     // UTF-8, escapes resolved
    std::string translated;  // UTF-8, escapes resolved
    int line;
};

struct DialogScale {
    std::string dialog;
    int horizontal;  // percent
    int vertical;
    int line;
};

struct TranslationFile {
    int codePage = 0;
    bool rightToLeft = false;
    std::vector<DialogScale> scales;
    std::vector<TranslationEntry> entries;  // without the empty translations
};

// The ANSI code pages an installer may be translated for.
bool IsAnsiCodePage(int codePage);

// Parses a whole file. False with "line N: ..." in error on the first fault; out is
// then incomplete.
bool ReadTranslationFile(const char* data, size_t size, TranslationFile& out, std::string& error);

// A text as a quoted literal with the file's escapes, for writing templates and
// the message block, whose lines take the same escapes.
std::string QuoteTranslationText(const std::string& text);
