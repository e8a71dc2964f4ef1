// What the system says about the files and folders given to a packer, beyond what
// a scan finds (dir_scan.h): what cannot be stored, which folders are not entered,
// and what a name is made of. A Windows scan finds only files and folders, under
// names that are text: there every check passes.
#pragma once
#include <stdint.h>

enum SourceKind {
    kSourceStorable,    // a file or a folder, or a symbolic link to one
    kSourceBrokenLink,  // a symbolic link to something missing
    kSourceSpecial,     // a device, pipe or socket
};
SourceKind SourceKindOf(const char* name);

// A folder reached through a symbolic link, which a packer stores and does not
// enter (no loops). Windows: false, a scan enters what it lists (the packer's
// depth limit ends a loop).
bool IsLinkedFolder(const char* name);

// False, with the system's error code, when the folder's entries cannot be read
// (a scan of it would find nothing and say nothing). Windows tells no such folder
// from an empty one: true.
bool CanListFolder(const char* name, uint32_t* systemError);

// posix names are bytes, stored as they are once found to be UTF-8; Windows names
// are text (UTF-16, narrow forms in the ANSI code page), converted to UTF-8.
bool NamesAreBytes();
