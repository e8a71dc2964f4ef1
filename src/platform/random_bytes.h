// Cryptographically strong random bytes from the operating system, for the writer's
// salts. There is no fallback to a weaker source: on failure the caller must not
// encrypt.
#pragma once
#include <stddef.h>

// Fills size bytes; false when the system source is unavailable (data then zeroed).
bool GetRandomBytes(void* data, size_t size);
