// The browser's document in memory: the composed HTML turned from the ANSI code
// page into UTF-8 behind a byte order mark.
#pragma once
#include <stddef.h>

// Converts the zero-terminated ANSI document in block (size bytes) to UTF-8 with a
// byte order mark, in place. Returns the new length, or 0 when it cannot (no
// memory, or the UTF-8 form does not fit); the block is then unchanged.
size_t ConvertDocumentToUtf8(char* block, size_t size);
