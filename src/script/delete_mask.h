// The text side of a Delete command: its mask and the guard that keeps a wildcard
// from emptying a whole drive.
#pragma once
#include <stddef.h>

const size_t kDeleteMaskSize = 1024;

// A mask acts only inside the destination: it is relative, has no drive, server
// or ".." in it, names something other than the folder itself, and only its last
// component may hold a wildcard.
bool IsDeleteMaskAllowed(const char* value);
// The folder, a backslash unless it ends in one, and the value (kDeleteMaskSize
// bytes). False when it does not fit: nothing is deleted then.
bool DeleteMaskOf(const char* folder, const char* value, char* out);
// The folder is a drive's or a share's root.
bool IsRootFolder(const char* folder);
