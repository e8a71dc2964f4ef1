// Without NT security and streams: the sub-blocks are skipped with a note. The file
// calls are the portable ones, so that a test platform may borrow them.
#include "archive/restore_platform.h"

#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"

namespace {

bool CannotRestore() { return false; }
bool NoToken(intptr_t*) { return false; }
PrivilegeOutcome NoPrivilege(intptr_t, const char*) { return kPrivilegeUnknown; }
void NoClose(intptr_t) {}
bool NoSecurity(const char*, const WideChar*, uint32_t, const uint8_t*, size_t) { return false; }

bool Find(const char* name, const WideChar* wideName, FoundFile* out) { return FindSingle(name, out, wideName); }

bool CreateStream(DiskFile* stream, const char* name, const WideChar* wideName) {
    return stream->CreateOrReport(name, wideName);
}

void PutTimesBack(const char* name, const WideChar* wideName, const FoundFile& found) {
    DiskFile file;
    if (!file.Open(name, wideName, true, true)) return;
    file.SetTimes(&found.modificationTime, &found.creationTime, &found.accessTime);
    file.Close();
}

const RestorePlatform kPosixPlatform = {
    CannotRestore,
    "Not restored (only on Windows): the %s of %s",
    NoToken,
    NoPrivilege,
    NoClose,
    NoSecurity,
    Find,
    SetAttributesByName,
    CreateStream,
    PutTimesBack,
};

}  // namespace

const RestorePlatform& SystemRestorePlatform() { return kPosixPlatform; }
