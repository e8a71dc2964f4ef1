// The default destination named by a Path value, and the registry value name under
// which the destination the user chose for it is remembered.
#pragma once
#include <stddef.h>

const size_t kDestinationSize = 1024;

// True when the value names a folder under Program Files (neither ".\" nor
// absolute nor drive-relative), so the caller needs that folder.
bool PathValueNeedsProgramFiles(const char* value);
// The destination for a Path value. programFiles is null or empty when it could not
// be read; the value then stands alone. out holds kDestinationSize bytes; a longer
// destination is cut there.
void DestinationFromPathValue(const char* value, const char* programFiles, char* out);
