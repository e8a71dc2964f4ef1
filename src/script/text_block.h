// The braced text block that follows a Text or License line.
#pragma once
#include <stdint.h>

enum : uint32_t { kTextBlockSize = 65536 };

// Reads the block from position (the line after the command): '{' lines before
// the first text are skipped, a '}' line ends it, every other line is kept without
// trailing spaces and ends with CR LF. Lines are taken as written (no environment
// expansion). A block longer than 65535 bytes ends with the last line that fits.
// Returns a heap string the caller frees; a failed allocation is fatal.
char* ReadTextBlock(const char* position);
