#include "archive/extract_options.h"

#include <string.h>

#include "platform/wild_match.h"

void ExtractOptions::Reset() {
    Wipe();
    command = 'X';
    mask[0] = '*';
    restoreSecurity = true;
}

void ExtractOptions::Wipe() {
    // volatile so that the clearing of a dying object is not left out.
    volatile uint8_t* p = (volatile uint8_t*)this;
    for (size_t i = 0; i < sizeof(*this); i++) p[i] = 0;
}

bool ExtractOptions::Selects(const char* name) const {
    if (MaskSelectsName(mask, name)) return true;
    for (int i = 0; i < moreMaskCount; i++)
        if (MaskSelectsName(moreMasks[i], name)) return true;
    return false;
}
