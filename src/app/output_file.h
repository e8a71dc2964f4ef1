// Opening the output file of an entry: what to do when the name exists (ask,
// replace, skip, rename, cancel), a collision with another file's 8.3 alias, and
// attributes or missing folders that block the creation.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/text_encoding.h"

class DiskFile;

// True when the file was created in `file` (or, with no file, the blocking file was
// deleted). `name` (1024 bytes) may be replaced by a name the user typed; `wideName`
// (1024 units, may be null) is then emptied. `skipped` tells a chosen skip apart
// from a failure. The first rootLength characters of `name` are the destination
// folder, which a typed name never leaves (see ApplyRenameTarget); a refused name
// is reported and the file asked about again.
bool CreateOutputFile(DiskFile* file, char* name, WideChar* wideName, uint32_t dosTime,
                      uint64_t unpackedSize, bool* skipped, size_t rootLength = 0);

// Frees a name that is taken only as another file's 8.3 alias, by renaming that
// file away and back so it gets a new alias. True when it did.
bool FreeShortNameAlias(const char* name, const WideChar* wideName);
