// Narrow names in the OEM code page, converted to and from UTF-8 through iconv.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include "platform/code_page_text.h"

namespace {

// The size of the conversion buffers, terminator included.
const size_t kNameBuffer = 1024;

// One process-wide pair of converters; (iconv_t)-1 means not open.
struct OemConverters {
    iconv_t toUtf8 = (iconv_t)-1;
    iconv_t fromUtf8 = (iconv_t)-1;
};

// Opens both directions for "CP<number>". If either fails, neither is kept, so out is changed only
// when both open.
bool OpenConverters(int codePage, OemConverters* out) {
    char name[32];
    snprintf(name, sizeof(name), "CP%d", codePage);
    iconv_t to = iconv_open("UTF-8", name);
    if (to == (iconv_t)-1) return false;
    iconv_t from = iconv_open(name, "UTF-8");
    if (from == (iconv_t)-1) {
        iconv_close(to);
        return false;
    }
    out->toUtf8 = to;
    out->fromUtf8 = from;
    return true;
}

OemConverters& Converters() {
    static OemConverters converters;
    // The first use opens code page 437. If that fails, both stay closed and every later call
    // tries again.
    if (converters.toUtf8 == (iconv_t)-1) OpenConverters(437, &converters);
    return converters;
}

// Length of the UTF-8 sequence that starts with c; 1 for a stray byte.
size_t SequenceLength(uint8_t c) {
    // For example, 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4, and a continuation byte such as 0x80
    // gives 1.
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

// The new pair is opened before the old one is closed, so a failed switch keeps the current
// converters.
bool SetOemCodePage(int codePage) {
    OemConverters fresh;
    if (!OpenConverters(codePage, &fresh)) return false;
    OemConverters& current = Converters();
    if (current.toUtf8 != (iconv_t)-1) iconv_close(current.toUtf8);
    if (current.fromUtf8 != (iconv_t)-1) iconv_close(current.fromUtf8);
    current = fresh;
    return true;
}

// Converts source to UTF-8 into dest, which needs up to 1024 bytes. With no converter or too
// little room, dest gets source unchanged; memmove allows dest to be source.
void OemToAnsi(const char* source, char* dest) {
    size_t length = strlen(source);
    char converted[kNameBuffer];
    bool fits = true;
    size_t used = 0;
    iconv_t cd = Converters().toUtf8;
    if (cd == (iconv_t)-1) {
        fits = false;
    } else {
        // Resets the shift state before a new string.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // One byte at a time: a byte the code page leaves undefined becomes '?'.
        for (size_t i = 0; i < length && fits; i++) {
            char* in = (char*)source + i;
            size_t inLeft = 1;
            char* out = converted + used;
            // One byte of the buffer is kept for the terminator.
            size_t outLeft = sizeof(converted) - 1 - used;
            if (iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1) {
                // E2BIG means the buffer is full. Any other failure turns the byte into '?' when
                // there is room, and the state is reset.
                if (errno == E2BIG) fits = false;
                else if (outLeft > 0) *out++ = '?';
                else fits = false;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
            used = (size_t)(out - converted);
        }
    }
    if (!fits) {
        if (source != dest) memmove(dest, source, length + 1);
        return;
    }
    memcpy(dest, converted, used);
    dest[used] = 0;
}

// Each UTF-8 sequence becomes one OEM byte, so dest may be source. A sequence cut short at the end
// uses only the bytes left. Without a converter, single bytes are copied and longer sequences
// become '?'.
void AnsiToOem(const char* source, char* dest) {
    // Never longer than the source: each character gives one byte.
    size_t length = strlen(source);
    iconv_t cd = Converters().fromUtf8;
    size_t o = 0;
    for (size_t i = 0; i < length;) {
        size_t n = SequenceLength((uint8_t)source[i]);
        if (i + n > length) n = length - i;
        char byte = '?';
        if (cd != (iconv_t)-1) {
            char* in = (char*)source + i;
            size_t inLeft = n;
            char* out = &byte;
            size_t outLeft = 1;
            // With one byte of room, a character that has no single-byte form fails and becomes
            // '?', as does one left partly unread.
            if (iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1 || inLeft != 0) byte = '?';
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (n == 1) {
            byte = source[i];
        }
        dest[o++] = byte;
        i += n;
    }
    dest[o] = 0;
}

// Works in one static buffer that the next call overwrites, after cutting source to 1023 bytes.
const char* OemToAnsiStatic(const char* source) {
    static char converted[kNameBuffer];
    size_t n = strlen(source);
    if (n > sizeof(converted) - 1) n = sizeof(converted) - 1;
    memmove(converted, source, n);
    converted[n] = 0;
    OemToAnsi(converted, converted);
    return converted;
}
