// Environment variables of the process, as the script's values use them.
#pragma once
#include <stddef.h>

// Replaces every %NAME% that names a variable by its value; references to no
// variable stay as written. False, with out empty, when the result (and its
// terminator) does not fit in outSize bytes.
bool ExpandEnvironment(const char* text, char* out, size_t outSize);
