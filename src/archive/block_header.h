// The header reader: reads the block at the reader's position, tests its checksum,
// decodes entry names and times, and works out where the next block starts.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "archive/archive_format.h"

class ArchiveReader;

// Number of header bytes read, or 0 at the end of the archive or on an error (the
// error is reported and its exit code recorded). Updates the reader's block record
// for the type read, currentType, blockStart, nextBlock and headerChecksum.
int ReadNextHeader(ArchiveReader& reader);

// Decodes the compact Unicode form of a name: `narrow` is the narrow name (it must
// hold at least `capacity` bytes), `encoded` the `count` bytes after its zero byte.
// The output holds at most capacity - 1 units and is always terminated.
void DecodeUnicodeName(const char* narrow, const uint8_t* encoded, size_t count, WideChar* out,
                       size_t capacity);

// Attributes of entries made on host systems 3 and above become plain ones: 0x10
// for a folder, 0x20 for a file. Entries of hosts 0 to 2 keep theirs.
void ConvertHostAttributes(ArchiveReader& reader);

// Name forms of a file entry: `bytes` are the count name bytes of the header. Sets
// the narrow (OEM) and wide names, and clears flag 0x0200 when no wide name results.
void ConvertEntryName(EntryHead& entry, const uint8_t* bytes, size_t count);
// The fix-ups every file entry gets after its name: old-style folders, plain
// attributes for hosts 6 and above, and '\' as the only separator.
void ApplyEntryFixups(EntryHead& entry);
