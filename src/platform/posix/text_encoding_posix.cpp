// Code-page services on posix. The "ANSI" code page is UTF-8 here. UTF-8 needs no
// lead-byte walking: no byte of a multi-byte sequence is below 0x80, so byte scans
// for separators, dots and colons are already safe, and the table stays empty. Case
// folding covers ASCII. The OEM conversions are in oem_code_page_posix.cpp.
#include <string.h>

#include "platform/code_page_text.h"
#include "platform/text_encoding.h"

void BuildLeadByteTable() { memset(g_leadByteTable, 0, sizeof(g_leadByteTable)); }

uint8_t UpperAnsiChar(uint8_t c) { return (c >= 'a' && c <= 'z') ? (uint8_t)(c - 'a' + 'A') : c; }

uint8_t OemUpperChar(uint8_t c) { return UpperAnsiChar(c); }

// UTF-16 to UTF-8. A lone surrogate becomes '?', as an unmappable character
// becomes the default character on Windows. False when the output is too small.
bool WideToAnsi(const WideChar* wide, char* out, size_t outBytes) {
    size_t n = 0;
    for (size_t i = 0;; i++) {
        uint32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        uint8_t bytes[4];
        size_t count;
        if (c < 0x80) {
            bytes[0] = (uint8_t)c;
            count = 1;
        } else if (c < 0x800) {
            bytes[0] = (uint8_t)(0xC0 | (c >> 6));
            bytes[1] = (uint8_t)(0x80 | (c & 0x3F));
            count = 2;
        } else if (c < 0x10000) {
            bytes[0] = (uint8_t)(0xE0 | (c >> 12));
            bytes[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = (uint8_t)(0x80 | (c & 0x3F));
            count = 3;
        } else {
            bytes[0] = (uint8_t)(0xF0 | (c >> 18));
            bytes[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = (uint8_t)(0x80 | (c & 0x3F));
            count = 4;
        }
        if (n + count > outBytes) return false;
        memcpy(out + n, bytes, count);
        n += count;
        if (c == 0) return true;
    }
}

// UTF-8 to UTF-16. A byte that starts no valid sequence becomes U+FFFD, as the
// Windows conversion does. False when the output is too small.
bool AnsiToWide(const char* narrow, WideChar* out, size_t outUnits) {
    const uint8_t* s = (const uint8_t*)narrow;
    size_t n = 0;
    for (;;) {
        uint32_t c = *s;
        int extra = 0;
        uint32_t minimum = 0;
        if (c >= 0x80) {
            if ((c & 0xE0) == 0xC0) {
                extra = 1, c &= 0x1F, minimum = 0x80;
            } else if ((c & 0xF0) == 0xE0) {
                extra = 2, c &= 0x0F, minimum = 0x800;
            } else if ((c & 0xF8) == 0xF0) {
                extra = 3, c &= 0x07, minimum = 0x10000;
            } else {
                extra = -1;
            }
            for (int i = 1; i <= extra; i++) {
                if ((s[i] & 0xC0) != 0x80) {
                    extra = -1;
                    break;
                }
                c = (c << 6) | (s[i] & 0x3F);
            }
            if (extra > 0 && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) extra = -1;
            if (extra < 0) {
                c = 0xFFFD;
                extra = 0;
            }
        }
        size_t units = c > 0xFFFF ? 2 : 1;
        if (n + units > outUnits) return false;
        if (units == 2) {
            out[n++] = (WideChar)(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = (WideChar)(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = (WideChar)c;
        }
        if (c == 0) return true;
        s += 1 + extra;
    }
}

int CompareNoCasePrefix(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        int ca = UpperAnsiChar((uint8_t)a[i]), cb = UpperAnsiChar((uint8_t)b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

int CompareNoCase(const char* a, const char* b) { return CompareNoCasePrefix(a, b, (size_t)-1); }

// The "ANSI" text is UTF-8 already.
bool AnsiToUtf8(const char* narrow, char* out, size_t outBytes) {
    size_t n = strlen(narrow);
    if (n >= outBytes) return false;
    memcpy(out, narrow, n + 1);
    return true;
}
