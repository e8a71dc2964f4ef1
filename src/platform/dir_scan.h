// Looking files up on disk: one named file (FindSingle) or the entries of one
// folder that match a wildcard mask (DirScanner).
#pragma once
#include <stdint.h>

#include "platform/text_encoding.h"
#include "platform/time_fields.h"

struct FoundFile {
    char name[1024];          // the searched folder part followed by the found name
    WideChar wideName[1024];  // the same; empty when it is plain printable ASCII
    uint64_t size;
    uint32_t attributes;
    uint32_t dosTime;  // modification time as an MS-DOS date-time
    bool isDirectory;
    TimeFields modificationTime;
    TimeFields creationTime;  // no time on posix
    TimeFields accessTime;
    char shortName[1024];  // the 8.3 alias; empty when there is none
    FileTimeValue rawCreationTime, rawAccessTime, rawWriteTime;  // UTC, as found
};

typedef void* FindHandle;
#define kNoFindHandle ((FindHandle)(intptr_t)-1)

// One search step: starts a search when handle is kNoFindHandle, continues it
// otherwise. Returns the search handle, or kNoFindHandle when nothing (more) was
// found; a handle that was continued stays the caller's to close.
FindHandle FindEntry(FindHandle handle, const char* mask, const WideChar* wideMask, FoundFile* out);
void CloseFindHandle(FindHandle handle);

// Describes one existing file; false for a missing one and for any name with
// '*' or '?' (only plain names are looked up).
bool FindSingle(const char* name, FoundFile* out, const WideChar* wideName = nullptr);

// Lists the entries of one folder that match a mask; "." and ".." are left out
// and subfolders are listed, not entered.
class DirScanner {
public:
    DirScanner();
    ~DirScanner();
    // The wide mask is made from the first mask given and kept: a scanner serves
    // one mask in its life.
    void SetSearchMask(const char* mask);
    bool NextFound(FoundFile* out);

private:
    DirScanner(const DirScanner&) = delete;
    DirScanner& operator=(const DirScanner&) = delete;

    char mask_[1024];
    WideChar wideMask_[1024];
    bool first_;
    FindHandle handle_;
};
