// Whole-string OEM/ANSI conversions, the locale's case-insensitive comparison of
// narrow names, and the plain-ASCII tests.
//
// On posix the "ANSI" side is UTF-8 and the OEM side a real single-byte code page
// (437 unless SetOemCodePage chose another), converted through iconv; comparisons
// fold the case of ASCII letters only.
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
// source's length plus the terminator; on posix OemToAnsi's UTF-8 can be longer,
// so there it must hold 1024 bytes, and a result that does not fit leaves the
// bytes as they were rather than cut the name. Characters the OEM code page lacks
// become '?'.
void AnsiToOem(const char* source, char* dest);
void OemToAnsi(const char* source, char* dest);
// Converts into a static 1024-byte buffer that the next call overwrites.
const char* OemToAnsiStatic(const char* source);
// The OEM code page of narrow names where the system has none of its own (posix;
// 437 by default). False, and nothing changed, when the system cannot convert
// with it. Windows keeps its own OEM code page.
bool SetOemCodePage(int codePage);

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
