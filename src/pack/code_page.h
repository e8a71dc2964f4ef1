// Conversion of UTF-8 text into a Windows ANSI code page, for texts that the
// installer reads in its own code page.
#pragma once
#include <string>

enum CodePageResult {
    kCodePageConverted,
    kCodePageUnknown,      // this system cannot convert to the code page
    kCodePageUnmappable,   // a character has no form in the code page
};

// On kCodePageUnmappable, unmappable holds that character (UTF-8). The input is
// valid UTF-8.
CodePageResult Utf8ToCodePage(const std::string& utf8, int codePage, std::string& out, std::string& unmappable);

// The other way, for showing such texts: bytes in the code page as UTF-8 (bytes
// without a form become U+FFFD). Empty when the system cannot convert from it.
std::string CodePageToUtf8(const std::string& bytes, int codePage);
