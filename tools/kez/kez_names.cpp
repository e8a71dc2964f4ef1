/*
 * Checks and displays NUL-terminated UTF-8 file names. Both public functions walk the string with
 * SequenceAt, which decodes one sequence and returns its length, or 0 when it is ill-formed.
 * IsStrictUtf8 stops with false at the first 0. EscapedName writes that single byte as <XX> and
 * resumes at the next byte, so valid text around a bad byte is kept as it is.
 */
#include "kez_names.h"

#include <stdint.h>
#include <stdio.h>

namespace {

// Length of the well-formed sequence at s, or 0.
size_t SequenceAt(const uint8_t* s) {
    uint32_t c = s[0];
    if (c < 0x80) return 1;
    size_t extra;
    uint32_t minimum;
    if ((c & 0xE0) == 0xC0) extra = 1, c &= 0x1F, minimum = 0x80;
    else if ((c & 0xF0) == 0xE0) extra = 2, c &= 0x0F, minimum = 0x800;
    else if ((c & 0xF8) == 0xF0) extra = 3, c &= 0x07, minimum = 0x10000;
    else return 0;
    for (size_t i = 1; i <= extra; i++) {
        // A NUL is not a continuation byte, so a sequence cut off by the terminator returns 0
        // without reading past it.
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[i] & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80, so it returns
    // 0. Surrogates and values above U+10FFFF are refused too.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return extra + 1;
}

}  // namespace

bool IsStrictUtf8(const char* text) {
    const uint8_t* s = (const uint8_t*)text;
    while (*s != 0) {
        size_t n = SequenceAt(s);
        if (n == 0) return false;
        s += n;
    }
    return true;
}

std::string EscapedName(const char* text) {
    std::string shown;
    const uint8_t* s = (const uint8_t*)text;
    while (*s != 0) {
        size_t n = SequenceAt(s);
        if (n == 0) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "<%02X>", *s);
            shown += escaped;
            s++;
        } else {
            shown.append((const char*)s, n);
            s += n;
        }
    }
    return shown;
}
