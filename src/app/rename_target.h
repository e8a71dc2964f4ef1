// The name a user typed to extract a file under, instead of replacing the one
// that exists: where it leads, and which names are refused.
#pragma once
#include <stddef.h>

// Applies the typed name to `name` (1024 bytes), whose first rootLength
// characters are the destination folder. A name without a folder part replaces
// only the file-name part; one with a folder part replaces everything after the
// destination. Refused, leaving `name` as it was: names that could lead out of
// the destination or away from a plain file (empty, absolute, a drive form or any
// ':' - on NTFS that names a stream -, a ".." or other dots-and-spaces component,
// an empty component, a device name such as NUL or COM1, control characters or
// one of ? * < > | "), and results longer than 1023 characters. Separators in
// the typed name become '\'.
bool ApplyRenameTarget(char* name, size_t rootLength, const char* typed);
