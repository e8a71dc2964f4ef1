#include "archive/extract_options.h"

#include <string.h>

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
