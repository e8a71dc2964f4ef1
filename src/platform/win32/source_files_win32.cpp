// A scan on Windows lists files and folders only, under names that are text.
#include "platform/source_files.h"

SourceKind SourceKindOf(const char*) { return kSourceStorable; }

bool IsLinkedFolder(const char*) { return false; }

bool CanListFolder(const char*, uint32_t*) { return true; }

bool NamesAreBytes() { return false; }
