// Joining texts in fixed-size buffers: nothing is ever written past the buffer,
// and a double-byte character is never split.
#pragma once
#include <stddef.h>

// Appends text when all of it fits (with the terminator); otherwise leaves out
// unchanged and returns false.
bool AppendWhole(char* out, size_t size, const char* text);
// Appends as many whole characters of text as fit; false when something was left out.
bool AppendCut(char* out, size_t size, const char* text);
// Copies as many whole characters as fit; false when something was left out.
bool CopyCut(char* out, size_t size, const char* text);
