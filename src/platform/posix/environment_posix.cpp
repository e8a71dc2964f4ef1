/*
 * Expands %NAME% references in text from the process environment into a bounded buffer, copying
 * everything else byte for byte. When the result does not fit, the output is left empty and the
 * call returns false.
 */
#include "platform/environment.h"

#include <stdlib.h>
#include <string.h>

namespace {

struct Output {
    char* out;
    size_t size;
    size_t used;
    // Refuses any piece that would leave no room for the terminator: n must be below size - used.
    // With size 8 and used 5, at most 2 bytes go in.
    bool Put(const char* s, size_t n) {
        if (n >= size - used) return false;
        memcpy(out + used, s, n);
        used += n;
        return true;
    }
};

}  // namespace

bool ExpandEnvironment(const char* text, char* out, size_t outSize) {
    if (outSize == 0) return false;
    Output o{out, outSize, 0};
    bool fits = true;
    while (*text != 0 && fits) {
        // Only a '%' that has a later '%' can open a reference; a lone '%' falls through and is
        // copied as one byte.
        const char* end = text[0] == '%' ? strchr(text + 1, '%') : nullptr;
        // A name must be at least one character. So "%%" is copied one byte at a time and stays
        // "%%".
        if (end != nullptr && end > text + 1) {
            char name[256];
            size_t n = (size_t)(end - text - 1);
            const char* value = nullptr;
            // Names of 256 or more bytes are not looked up and are kept as written.
            if (n < sizeof(name)) {
                memcpy(name, text + 1, n);
                name[n] = 0;
                value = getenv(name);
            }
            if (value != nullptr) {
                fits = o.Put(value, strlen(value));
                text = end + 1;
            } else {
                // An unset or over-long name is copied with both percent signs, so "%NOPE%" stays
                // "%NOPE%".
                fits = o.Put(text, (size_t)(end + 1 - text));
                text = end + 1;
            }
            continue;
        }
        fits = o.Put(text, 1);
        text++;
    }
    // On overflow, whatever was written so far is dropped and out becomes the empty string.
    if (!fits) {
        out[0] = 0;
        return false;
    }
    out[o.used] = 0;
    return true;
}
