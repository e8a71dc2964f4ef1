// The names are used as given, without the '\' to '/' of posix_names: a packer
// passes on what the scan found.
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include "platform/source_files.h"

SourceKind SourceKindOf(const char* name) {
    struct stat info;
    if (stat(name, &info) != 0 && lstat(name, &info) == 0 && S_ISLNK(info.st_mode)) return kSourceBrokenLink;
    if (stat(name, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return kSourceSpecial;
    return kSourceStorable;
}

bool IsLinkedFolder(const char* name) {
    struct stat info;
    return lstat(name, &info) == 0 && S_ISLNK(info.st_mode) && stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

bool CanListFolder(const char* name, uint32_t* systemError) {
    DIR* folder = opendir(name);
    if (folder == nullptr) {
        *systemError = (uint32_t)errno;
        return false;
    }
    closedir(folder);
    return true;
}

bool NamesAreBytes() { return true; }
