#include <string.h>

#include "ui/message_strings.h"
#include "ui/ui_seam.h"

const char* LoadLocalText(int id) {
    // A ring of buffers, so that a caller may hold a few texts at once.
    static char ring[8][256];
    static int last = 0;
    last = (last + 1) & 7;
    char* out = ring[last];
    const char* text = EnglishText(id);
    if (text == nullptr) text = "";
    strncpy(out, text, 255);
    out[255] = 0;
    return out;
}
