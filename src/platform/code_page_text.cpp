/*
 * Each character must lie in 0x20..0x7F, so control characters and bytes above 0x7F fail, while an
 * empty string passes at once.
 */
#include "platform/code_page_text.h"

bool IsPlainAscii(const char* text) {
    for (; *text != 0; text++)
        if ((uint8_t)*text < 0x20 || (uint8_t)*text > 0x7F) return false;
    return true;
}

bool IsPlainAsciiW(const WideChar* text) {
    for (; *text != 0; text++)
        if (*text < 0x20 || *text > 0x7F) return false;
    return true;
}
