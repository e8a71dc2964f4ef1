// Code-page services of Windows: lead bytes, ANSI/OEM/UTF-16 conversions and the
// locale's case rules.
#include <windows.h>
#include <string.h>

#include "platform/code_page_text.h"
#include "platform/text_encoding.h"

void BuildLeadByteTable() {
    CPINFO info;
    g_leadByteTable[256] = (GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1) ? 1 : 0;
    for (int b = 0; b < 256; b++) g_leadByteTable[b] = IsDBCSLeadByte((BYTE)b) ? 1 : 0;
}

static char UpperSingle(char c) {
    // A pointer argument whose high word is zero converts the one character in it.
    return (char)(uintptr_t)CharUpperA((LPSTR)(uintptr_t)(uint8_t)c);
}

uint8_t OemUpperChar(uint8_t c) {
    char ch = (char)c;
    OemToCharBuffA(&ch, &ch, 1);
    ch = UpperSingle(ch);
    CharToOemBuffA(&ch, &ch, 1);
    return (uint8_t)ch;
}

uint8_t UpperAnsiChar(uint8_t c) { return (uint8_t)UpperSingle((char)c); }

static int ClampSize(size_t size) { return size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size; }

bool WideToAnsi(const WideChar* wide, char* out, size_t outBytes) {
    return WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)wide, -1, out, ClampSize(outBytes), nullptr, nullptr) != 0;
}

bool AnsiToWide(const char* narrow, WideChar* out, size_t outUnits) {
    return MultiByteToWideChar(CP_ACP, 0, narrow, -1, (LPWSTR)out, ClampSize(outUnits)) != 0;
}

bool AnsiToUtf8(const char* narrow, char* out, size_t outBytes) {
    WideChar wide[1024];
    return AnsiToWide(narrow, wide, 1024) &&
           WideCharToMultiByte(CP_UTF8, 0, (LPCWSTR)wide, -1, out, ClampSize(outBytes), nullptr, nullptr) != 0;
}

void AnsiToOem(const char* source, char* dest) { CharToOemA(source, dest); }

void OemToAnsi(const char* source, char* dest) { OemToCharA(source, dest); }

const char* OemToAnsiStatic(const char* source) {
    static char converted[1024];
    size_t n = strlen(source);
    if (n > sizeof(converted) - 1) n = sizeof(converted) - 1;
    OemToCharBuffA(source, converted, (DWORD)n);
    converted[n] = 0;
    return converted;
}

int CompareNoCase(const char* a, const char* b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

static int BoundedLength(const char* s, size_t n) {
    size_t i = 0;
    while (i < n && s[i] != 0) i++;
    return (int)i;
}

int CompareNoCasePrefix(const char* a, const char* b, size_t n) {
    // Lengths are bounded by the terminators: a count alone would read past the
    // end of a string shorter than n.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, BoundedLength(a, n), b,
                          BoundedLength(b, n)) -
           2;
}

bool SetOemCodePage(int codePage) {
    (void)codePage;  // the system's own OEM code page serves
    return true;
}
