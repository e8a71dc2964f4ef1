#include "ui/message_table.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/archive_signature.h"
#include "crypt/crc32.h"

MessageTable g_messageTable;

namespace {
// The marker is two asterisks and the first 11 characters of this text; it is
// never stored whole, so the search does not find the program's own copy.
const char kMarkerTail[] = "*messages***";
const int kMarkerLength = 13;
const int kSearchReads = 64;
const int kSearchChunk = 8192;
const int kOverlap = 16;
const int kBlockMax = 65536;
const char kFormFeed = 0x0C;
}  // namespace

uint32_t TextKey(int kind, const char* prefix, const char* text) {
    static const char kKindChars[3] = {'s', '$', '@'};
    char kindChar = kKindChars[(kind >= 0 && kind <= 2) ? kind : 0];
    uint32_t crc = Crc32Update(0xFFFFFFFFu, &kindChar, 1);
    if (prefix != nullptr) crc = Crc32Update(crc, prefix, strlen(prefix));
    crc = Crc32Update(crc, text, strlen(text));
    return crc ^ 0xFFFFFFFFu;
}

void FormatTextKey(uint32_t key, char out[9]) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 7; i >= 0; i--) {
        out[i] = kDigits[key & 15];
        key >>= 4;
    }
    out[8] = 0;
}

int32_t DecodeMessageBlock(char* data, int32_t size) {
    int32_t in = 0, out = 0;
    while (in < size && data[in] != 0) {
        char c = data[in];
        if (c == '\\' && in + 1 < size) {
            char next = data[in + 1];
            char decoded = 0;
            switch (next) {
                case 'n': decoded = '\n'; break;
                case 'r': decoded = '\r'; break;
                case 't': decoded = '\t'; break;
                case '"': decoded = '"'; break;
                case '\\': decoded = '\\'; break;
                default: break;
            }
            if (decoded != 0) {
                data[out++] = decoded;
                in += 2;
                continue;
            }
        }
        data[out++] = (c == '\r' || c == '\n') ? kFormFeed : c;
        in++;
    }
    data[out] = 0;
    return out;
}

// Looks for the marker; returns its file offset, or -1 when there is none or the
// archive signature comes first.
static long FindMarker(FILE* file) {
    static char buffer[kSearchChunk];
    for (int read = 0; read < kSearchReads; read++) {
        long position = ftell(file);
        if (position < 0) return -1;
        int n = (int)fread(buffer, 1, sizeof(buffer), file);
        if (n < kOverlap) return -1;
        for (int i = 0; i <= n - kOverlap; i++) {
            if (buffer[i] == '*' && buffer[i + 1] == '*' && memcmp(buffer + i + 2, kMarkerTail, kMarkerLength - 2) == 0)
                return position + i;
            if (buffer[i] == 'K' && MatchesSignature((const uint8_t*)buffer + i, 6)) return -1;
        }
        if (fseek(file, position + n - kOverlap, SEEK_SET) != 0) return -1;
    }
    return -1;
}

void ReadMessageBlock(MessageTable* table, const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return;
    ReadMessageBlockFrom(table, file);
    fclose(file);
}

void ReadMessageBlockFrom(MessageTable* table, FILE* file) {
    long marker = FindMarker(file);
    if (marker >= 0 && fseek(file, marker, SEEK_SET) == 0) {
        // Room beyond the block itself, so that a last entry may be read past its end.
        char* block = (char*)malloc(kBlockMax + 1024);
        if (block != nullptr) {
            int n = (int)fread(block, 1, kBlockMax, file);
            table->length = DecodeMessageBlock(block, n);
            table->block = block;
        }
    }
}

void DecideDirection(MessageTable* table, bool hasRtlResource) {
    if (hasRtlResource) {
        table->rightToLeft = true;
        return;
    }
    char direction[1024];
    TranslateText(table, kTextDialog, "LTR", "LTR", direction, sizeof(direction));
    table->rightToLeft = strcmp(direction, "RTL") == 0;
}

void FreeMessageTable(MessageTable* table) {
    free(table->block);
    table->block = nullptr;
    table->length = 0;
    table->rightToLeft = false;
}

static void CopyCut(char* out, size_t outSize, const char* text, size_t length) {
    if (outSize == 0) return;
    if (length > outSize - 1) length = outSize - 1;
    memmove(out, text, length);
    out[length] = 0;
}

// The next printf conversion in [*p, end) ("%s", "%-5d", ...; "%%" is none): its
// text in *spec and *length, *p past it. False when there is none.
static bool NextConversion(const char** p, const char* end, const char** spec, size_t* length) {
    for (const char* q = *p; q < end; q++) {
        if (*q != '%') continue;
        if (q + 1 < end && q[1] == '%') {
            q++;
            continue;
        }
        const char* r = q + 1;
        while (r < end && *r != 0 && strchr("-+ #0123456789.lhI", *r) != nullptr) r++;
        if (r < end) r++;
        *spec = q;
        *length = (size_t)(r - q);
        *p = r;
        return true;
    }
    return false;
}

// The translation keeps the English text's conversions, in order: the caller
// fills the text with the English text's arguments, and a "%n" or a surplus "%s"
// would write or read where no argument is.
static bool SameConversions(const char* english, const char* text, size_t length) {
    const char* a = english;
    const char* aEnd = english + strlen(english);
    const char* b = text;
    const char* bEnd = text + length;
    for (;;) {
        const char *aSpec, *bSpec;
        size_t aLength, bLength;
        bool aFound = NextConversion(&a, aEnd, &aSpec, &aLength);
        if (aFound != NextConversion(&b, bEnd, &bSpec, &bLength)) return false;
        if (!aFound) return true;
        if (aLength != bLength || memcmp(aSpec, bSpec, aLength) != 0) return false;
    }
}

void TranslateText(const MessageTable* table, int kind, const char* prefix, const char* english,
                   char* out, size_t outSize) {
    if (table == nullptr || table->block == nullptr) {
        if (out != english) CopyCut(out, outSize, english, strlen(english));
        return;
    }
    char key[9];
    FormatTextKey(TextKey(kind, prefix, english), key);

    const char* p = table->block;
    const char* end = table->block + table->length;
    while (p < end) {
        if (end - p >= 10 && memcmp(p, key, 8) == 0 && p[8] == '=' && p[9] == '"') {
            const char* text = p + 10;
            const char* lineEnd = (const char*)memchr(text, kFormFeed, end - text);
            size_t length;
            if (lineEnd != nullptr) {
                length = lineEnd - text;
            } else {
                length = end - text;
                if (length > 255) length = 255;
            }
            // Everything up to the line's last double quote; without one, the rest
            // of the line.
            for (size_t i = length; i > 0; i--) {
                if (text[i - 1] == '"') {
                    length = i - 1;
                    break;
                }
            }
            if (kind != kTextStringTable || SameConversions(english, text, length)) {
                CopyCut(out, outSize, text, length);
                return;
            }
            break;
        }
        const char* next = (const char*)memchr(p, kFormFeed, end - p);
        if (next == nullptr) break;
        p = next;
        while (p < end && *p == kFormFeed) p++;
    }
    if (out != english) CopyCut(out, outSize, english, strlen(english));
}

static int LeadingNumber(const char* text) {
    int value = 0;
    while (*text >= '0' && *text <= '9' && value < 100000) value = value * 10 + (*text++ - '0');
    return value;
}

void ParseDialogScale(const char* text, int* horizontal, int* vertical) {
    const char* star = strchr(text, '*');
    if (star == nullptr) {
        *horizontal = *vertical = 100;
        return;
    }
    // Within the bounds kez allows: a larger dialog leaves a 1024 x 768 screen,
    // buttons and all; a damaged block's 0*0 would shrink it to nothing.
    int h = LeadingNumber(text), v = LeadingNumber(star + 1);
    *horizontal = h < kMinDialogScale ? kMinDialogScale : h < kMaxDialogScale ? h : kMaxDialogScale;
    *vertical = v < kMinDialogScale ? kMinDialogScale : v < kMaxDialogScale ? v : kMaxDialogScale;
}

char* NextLocalTextBuffer() {
    static char ring[8][256];
    static int last = 0;
    last = (last + 1) & 7;
    return ring[last];
}
