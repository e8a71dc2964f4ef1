/*
 * Converts a zero-terminated ANSI document to UTF-8 in its own buffer. It goes through a heap
 * buffer of wide characters and writes a three-byte byte order mark in front of the UTF-8 bytes.
 */
#include "ui/win32/html_document.h"

#include <windows.h>
#include <stdlib.h>

namespace {
const size_t kBomLength = 3;
}

size_t ConvertDocumentToUtf8(char* block, size_t size) {
    if (size <= kBomLength) return 0;
    WCHAR* wide = (WCHAR*)malloc(size * 2);
    if (wide == nullptr) return 0;
    size_t length = 0;
    int wideLength = MultiByteToWideChar(CP_ACP, 0, block, -1, wide, (int)size);
    // Measured first, so that a form that does not fit leaves the ANSI text whole.
    int needed = wideLength > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr) : 0;
    if (needed > 0 && (size_t)needed <= size - kBomLength &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, block + kBomLength, needed, nullptr, nullptr) == needed) {
        block[0] = (char)0xEF;
        block[1] = (char)0xBB;
        block[2] = (char)0xBF;
        // needed counts the terminating zero; the returned length does not. For example, "ab"
        // gives needed 3 and length 3 + 3 - 1 = 5.
        length = kBomLength + (size_t)needed - 1;
    }
    free(wide);
    return length;
}
