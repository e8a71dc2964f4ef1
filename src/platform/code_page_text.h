// Whole-string OEM/ANSI conversions, the locale's case-insensitive comparison of
// narrow names, and the plain-ASCII tests.
//
// On posix the OEM conversions copy the text unchanged (both code pages are the
// locale's UTF-8 there) and comparisons fold the case of ASCII letters only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/text_encoding.h"

// windows.h names these two as macros for CharToOemA and OemToCharA (the same
// conversions); the functions here take their place.
#ifdef AnsiToOem
#undef AnsiToOem
#endif
#ifdef OemToAnsi
#undef OemToAnsi
#endif

// Source and destination may be the same buffer. The destination must hold the
// source's length plus the terminator.
void AnsiToOem(const char* source, char* dest);
void OemToAnsi(const char* source, char* dest);
// Converts into a static 1024-byte buffer that the next call overwrites.
const char* OemToAnsiStatic(const char* source);

// Negative, 0 or positive as a sorts before, equal to or after b, ignoring case.
int CompareNoCase(const char* a, const char* b);
// The same over the first n characters of each; a string shorter than n takes
// part with its whole length (nothing past a terminator is read).
int CompareNoCasePrefix(const char* a, const char* b, size_t n);
// One character upper-cased by the ANSI code page's rules.
uint8_t UpperAnsiChar(uint8_t c);

// Every character in 0x20..0x7F (true for the empty string).
bool IsPlainAscii(const char* text);
bool IsPlainAsciiW(const WideChar* text);
