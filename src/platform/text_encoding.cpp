/*
 * Holds the lead-byte table and the text helpers that do not depend on the platform: walking and
 * searching narrow strings one character at a time, moving UTF-16 to and from little-endian bytes,
 * decoding UTF-8 into UTF-16, and the small wide-string routines. NextChar reads the table that
 * BuildLeadByteTable fills when a static object is constructed at program start. In a multi-byte
 * code page, this lets FindCharMb and FindLastCharMb skip trail bytes instead of matching them.
 * The wide routines take zero-terminated UTF-16 and rely on the destination being large enough,
 * except where a size in units is passed.
 */
#include "platform/text_encoding.h"

uint8_t g_leadByteTable[257];

namespace {
// The table is needed before the entry runs (static constructors may walk names).
struct LeadByteTableInit {
    LeadByteTableInit() { BuildLeadByteTable(); }
} g_leadByteTableInit;
}  // namespace

// A lead byte advances two bytes only when the next byte is not the terminator, so a lone lead
// byte at the end never steps past the zero.
const char* NextChar(const char* position) {
    if (IsMultiByteCodePage() && g_leadByteTable[(uint8_t)*position] != 0 && position[1] != 0)
        return position + 2;
    return position + 1;
}

char* NextChar(char* position) { return (char*)NextChar((const char*)position); }

const char* FindCharMb(const char* text, uint8_t value) {
    const char* p = text;
    for (; *p != 0; p = NextChar(p))
        if ((uint8_t)*p == value) return p;
    // Searching for 0 returns the position of the terminator, as strchr does; any other missing
    // value gives nullptr.
    return value == 0 ? p : nullptr;
}

const char* FindLastCharMb(const char* text, uint8_t value) {
    const char* found = nullptr;
    const char* p = text;
    for (; *p != 0; p = NextChar(p))
        if ((uint8_t)*p == value) found = p;
    return value == 0 ? p : found;
}

// Each unit is written low byte first, for at most maxUnits units, and the terminator is written
// too when it comes within the limit; for example, unit 0x00E9 becomes the bytes E9 00.
uint8_t* Utf16LeBytes(const WideChar* wide, uint8_t* out, size_t maxUnits) {
    for (size_t i = 0; i < maxUnits; i++) {
        out[2 * i] = (uint8_t)(wide[i] & 0xFF);
        out[2 * i + 1] = (uint8_t)(wide[i] >> 8);
        if (wide[i] == 0) break;
    }
    return out;
}

WideChar* BytesToUtf16(const uint8_t* bytes, WideChar* out, size_t maxUnits) {
    for (size_t i = 0; i < maxUnits; i++) {
        out[i] = (WideChar)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (out[i] == 0) break;
    }
    return out;
}

// Decoding stops without error at the first invalid lead byte, at an incomplete sequence, at a
// code point above U+10FFFF, or when the next character no longer fits; what was decoded so far is
// kept and terminated. A supplementary character needs two free units: U+1F600 gives 0xD83D
// 0xDE00.
WideChar* DecodeUtf8(const char* source, WideChar* out, size_t outUnits) {
    if (outUnits == 0) return out;
    const uint8_t* s = (const uint8_t*)source;
    size_t left = outUnits - 1;  // one unit is kept for the terminator
    size_t written = 0;
    while (*s != 0) {
        uint32_t code = *s;
        int extra;
        if (code < 0x80) {
            extra = 0;
        } else if ((code & 0xE0) == 0xC0) {
            extra = 1;
            code &= 0x1F;
        } else if ((code & 0xF0) == 0xE0) {
            extra = 2;
            code &= 0x0F;
        } else if ((code & 0xF8) == 0xF0) {
            extra = 3;
            code &= 0x07;
        } else {
            break;
        }
        bool complete = true;
        for (int i = 1; i <= extra; i++) {
            // Stops at the first wrong byte, so the terminator is never passed.
            if ((s[i] & 0xC0) != 0x80) {
                complete = false;
                break;
            }
            code = (code << 6) | (s[i] & 0x3F);
        }
        if (!complete) break;
        if (code <= 0xFFFF) {
            if (left < 1) break;
            out[written++] = (WideChar)code;
            left--;
        } else {
            if (left < 2 || code > 0x10FFFF) break;
            out[written++] = (WideChar)(0xD800 + ((code - 0x10000) >> 10));
            out[written++] = (WideChar)(0xDC00 + (code & 0x3FF));
            left -= 2;
        }
        s += 1 + extra;
    }
    out[written] = 0;
    return out;
}

size_t WideLength(const WideChar* s) {
    size_t n = 0;
    while (s[n] != 0) n++;
    return n;
}

WideChar* WideCopy(WideChar* dest, const WideChar* src) {
    size_t i = 0;
    do {
        dest[i] = src[i];
    } while (src[i++] != 0);
    return dest;
}

// At most n units are copied, stopping after the terminator; when src has n or more units before
// its zero, dest gets no terminator, so the caller must add one.
WideChar* WideCopyN(WideChar* dest, const WideChar* src, size_t n) {
    size_t i = 0;
    do {
        dest[i] = src[i];
        i++;
    } while (src[i - 1] != 0 && i < n);
    return dest;
}

WideChar* WideAppend(WideChar* dest, const WideChar* src) {
    WideCopy(dest + WideLength(dest), src);
    return dest;
}

// Because the unit is tested before the terminator, searching for 0 returns the position of the
// terminator.
const WideChar* WideFind(const WideChar* s, WideChar unit) {
    for (;; s++) {
        if (*s == unit) return s;
        if (*s == 0) return nullptr;
    }
}

const WideChar* WideFindLast(const WideChar* s, WideChar unit) {
    const WideChar* found = nullptr;
    for (;; s++) {
        if (*s == unit) found = s;
        if (*s == 0) return found;
    }
}

const WideChar* WideFindAnyOf(const WideChar* s, const WideChar* set) {
    for (; *s != 0; s++)
        for (const WideChar* t = set; *t != 0; t++)
            if (*s == *t) return s;
    return nullptr;
}

// Only the leading decimal digits are read; if there are none the result is 0, and a larger value
// wraps modulo 2^32.
uint32_t WideDecimalValue(const WideChar* s) {
    uint32_t value = 0;
    for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + (uint32_t)(*s - '0');
    return value;
}
