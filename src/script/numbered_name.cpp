/*
 * Tries stem + number + suffix for n = 0, 1, 2, … and asks taken about each name, stopping at the
 * first free one.
 */
#include "script/numbered_name.h"

#include <stdio.h>
#include <string.h>

bool FirstFreeNumberedName(const char* stem, const char* suffix, NameTakenFn taken, char* out, size_t size) {
    size_t fixed = strlen(stem) + strlen(suffix);
    char number[12];
    for (unsigned n = 0; n < 0x7FFFFFFF; n++) {
        int digits = snprintf(number, sizeof(number), "%u", n);
        // The room is checked again for each number, as it grows longer. With "KezSFX", no suffix
        // and size 8, numbers 0 to 9 fit, but 10 needs 9 bytes and ends the search with false.
        if (fixed + (size_t)digits + 1 > size) return false;
        snprintf(out, size, "%s%s%s", stem, number, suffix);
        if (!taken(out)) return true;
    }
    return false;
}
