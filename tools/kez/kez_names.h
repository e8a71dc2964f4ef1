// File names from the system that must be checked before they are stored.
#pragma once
#include <string>

// True for well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsStrictUtf8(const char* text);
// The name for a message: bytes that are not UTF-8 written as <XX> (hexadecimal).
std::string EscapedName(const char* text);
