/*
 * Converts between UTF-8 and Windows code pages through UTF-16; the narrowing direction stops at
 * the first character the page cannot hold and hands it back in UTF-8.
 */
#include <windows.h>

#include <vector>

#include "pack/code_page.h"

CodePageResult Utf8ToCodePage(const std::string& utf8, int codePage, std::string& out, std::string& unmappable) {
    out.clear();
    if (!IsValidCodePage((UINT)codePage)) return kCodePageUnknown;
    // Empty input converts to empty output, once the page is known valid.
    if (utf8.empty()) return kCodePageConverted;
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    if (wideLength <= 0) return kCodePageUnknown;
    std::vector<WCHAR> wide(wideLength);
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), wide.data(), wideLength);
    // One character (or surrogate pair) at a time, so that the one without a form
    // can be named; no best-fit look-alikes.
    for (int i = 0; i < wideLength;) {
        // A high surrogate with a unit after it is encoded together with that unit.
        int units = (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wideLength) ? 2 : 1;
        char bytes[8];
        BOOL usedDefault = FALSE;
        int n = WideCharToMultiByte((UINT)codePage, WC_NO_BEST_FIT_CHARS, &wide[i], units, bytes, sizeof(bytes),
                                    nullptr, &usedDefault);
        // usedDefault means the page substituted its default character.
        if (n <= 0 || usedDefault) {
            char character[8];
            int m = WideCharToMultiByte(CP_UTF8, 0, &wide[i], units, character, sizeof(character), nullptr, nullptr);
            // unmappable gets that character in UTF-8; out keeps only what converted before it.
            unmappable.assign(character, m > 0 ? m : 0);
            return kCodePageUnmappable;
        }
        out.append(bytes, n);
        i += units;
    }
    return kCodePageConverted;
}

std::string CodePageToUtf8(const std::string& bytes, int codePage) {
    // Empty input, an unknown page and any failed conversion all give the empty string.
    if (bytes.empty() || !IsValidCodePage((UINT)codePage)) return std::string();
    int wideLength = MultiByteToWideChar((UINT)codePage, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
    if (wideLength <= 0) return std::string();
    std::vector<WCHAR> wide(wideLength);
    MultiByteToWideChar((UINT)codePage, 0, bytes.data(), (int)bytes.size(), wide.data(), wideLength);
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? length : 0, 0);
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &out[0], length, nullptr, nullptr);
    return out;
}
