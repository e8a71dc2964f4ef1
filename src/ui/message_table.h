// Translations of the installer's texts: a message block placed in the module file
// in front of the attached archive, keyed by the CRC-32 of the English text.
#pragma once
#include <stddef.h>
#include <stdio.h>
#include <stdint.h>

struct MessageTable {
    char* block;        // decoded block, zero-terminated; null without one
    int32_t length;     // bytes in block
    bool rightToLeft;   // the dialogs use right-to-left layout
};

// The process-wide table, filled once at start-up.
extern MessageTable g_messageTable;

// What a text is, which selects the key's first character.
enum TextKind {
    kTextStringTable = 0,  // "s": string-table texts
    kTextDialog = 1,       // "$": dialog captions and control texts, prefixed by the dialog name
    kTextOther = 2,        // "@"
};

// CRC-32 over the kind character, the prefix (may be null) and the text.
uint32_t TextKey(int kind, const char* prefix, const char* text);
// The key as 8 lower-case hexadecimal digits and a terminator.
void FormatTextKey(uint32_t key, char out[9]);

// Decodes raw block bytes in place up to the first zero byte or `size`: escapes
// \n \r \t \" \\ become one byte, file line ends become form feeds. Returns the
// decoded length; data[length] is set to zero, so data needs size + 1 bytes.
int32_t DecodeMessageBlock(char* data, int32_t size);

// Reads and decodes the block from the file at path; leaves the table empty when
// the file cannot be read, carries no marker, or the archive comes first.
void ReadMessageBlock(MessageTable* table, const char* path);
// The same from a file opened for reading; the caller closes it.
void ReadMessageBlockFrom(MessageTable* table, FILE* file);
// Sets the direction: right to left when the module has the "RTL" dialog resource
// or the direction entry translates "LTR" to "RTL".
void DecideDirection(MessageTable* table, bool hasRtlResource);
void FreeMessageTable(MessageTable* table);

// Writes the translation of english (or english itself) to out, cut to outSize - 1
// characters. english and out may be the same buffer.
void TranslateText(const MessageTable* table, int kind, const char* prefix, const char* english,
                   char* out, size_t outSize);

// The largest dialog scale in percent: the start dialog, so enlarged, still fits
// a 1024 x 768 screen.
const int kMaxDialogScale = 160;
// The smallest: below it the dialog's texts no longer fit their controls.
const int kMinDialogScale = 50;
// Reads a dialog scale entry "H*V" (percentages, kMinDialogScale to kMaxDialogScale).
// Without an asterisk both are 100.
void ParseDialogScale(const char* text, int* horizontal, int* vertical);

// The next of the 8 buffers of 256 bytes that LoadLocalText hands out.
char* NextLocalTextBuffer();
