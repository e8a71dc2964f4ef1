/*
 * Joins texts in fixed-size buffers. Each step goes one whole character at a time, through
 * NextChar, and checks the room, the terminator included, before copying. Every function expects
 * out to be terminated within size.
 */
#include "script/bounded_text.h"

#include <string.h>

#include "platform/text_encoding.h"

// All or nothing: the room is checked before anything is copied.
bool AppendWhole(char* out, size_t size, const char* text) {
    size_t used = strlen(out);
    size_t length = strlen(text);
    if (used + length + 1 > size) return false;
    memcpy(out + used, text, length + 1);
    return true;
}

bool AppendCut(char* out, size_t size, const char* text) {
    size_t used = strlen(out);
    const char* p = text;
    while (*p != 0) {
        const char* next = NextChar(p);
        size_t n = (size_t)(next - p);
        // Stops at the first character that does not fit. With size 5, out "ab" and text "cde",
        // the result is "abcd" and false.
        if (used + n + 1 > size) break;
        memcpy(out + used, p, n);
        used += n;
        p = next;
    }
    out[used] = 0;
    // True only when every byte of text was copied.
    return *p == 0;
}

bool CopyCut(char* out, size_t size, const char* text) {
    // With no room even for a terminator, nothing is written.
    if (size == 0) return false;
    out[0] = 0;
    return AppendCut(out, size, text);
}
