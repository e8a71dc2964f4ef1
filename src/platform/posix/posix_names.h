// The name a posix call is made with: the narrow name when there is one, else the
// wide name in UTF-8; '\' becomes '/' (archived names use both as separators).
#pragma once
#include "platform/text_encoding.h"

const size_t kPosixPathBytes = 4096;  // 1023 UTF-16 units take at most 3069 bytes

// False when neither name gives a path.
bool PosixPathOf(const char* name, const WideChar* wideName, char* out);

#include <stdint.h>
#include <sys/types.h>

// Windows attributes for a file mode (folder, read-only, else normal).
uint32_t AttributesFromMode(mode_t mode);
