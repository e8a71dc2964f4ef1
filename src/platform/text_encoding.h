// Conversions between the encodings names come in (ANSI and OEM code pages, UTF-16,
// UTF-16 little-endian bytes and UTF-8 in the archive), safe walking of double-byte
// narrow strings, and the small wide-string functions.
//
// On posix the "ANSI" code page is UTF-8 and OEM is treated as the same single-byte
// pass-through (there is no console code page distinct from the locale's).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/wide_char.h"

// 256 lead-byte flags and, at index 256, whether the code page is multi-byte.
extern uint8_t g_leadByteTable[257];
void BuildLeadByteTable();
inline bool IsMultiByteCodePage() { return g_leadByteTable[256] != 0; }

const char* NextChar(const char* position);
char* NextChar(char* position);
const char* FindCharMb(const char* text, uint8_t value);
const char* FindLastCharMb(const char* text, uint8_t value);
uint8_t OemUpperChar(uint8_t c);

bool WideToAnsi(const WideChar* wide, char* out, size_t outBytes);
bool AnsiToWide(const char* narrow, WideChar* out, size_t outUnits);
uint8_t* Utf16LeBytes(const WideChar* wide, uint8_t* out, size_t maxUnits);
WideChar* BytesToUtf16(const uint8_t* bytes, WideChar* out, size_t maxUnits);
WideChar* DecodeUtf8(const char* source, WideChar* out, size_t outUnits);
// An ANSI text of at most 1023 characters as UTF-8 (out holds outBytes); false
// when it does not convert or fit.
bool AnsiToUtf8(const char* narrow, char* out, size_t outBytes);

// Wide-string functions on zero-terminated UTF-16 strings.
size_t WideLength(const WideChar* s);
WideChar* WideCopy(WideChar* dest, const WideChar* src);
WideChar* WideCopyN(WideChar* dest, const WideChar* src, size_t n);
WideChar* WideAppend(WideChar* dest, const WideChar* src);
const WideChar* WideFind(const WideChar* s, WideChar unit);
const WideChar* WideFindLast(const WideChar* s, WideChar unit);
const WideChar* WideFindAnyOf(const WideChar* s, const WideChar* set);
uint32_t WideDecimalValue(const WideChar* s);
