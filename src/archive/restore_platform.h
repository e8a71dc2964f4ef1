// What restoring security descriptors and alternate streams asks of the system.
// The backends (win32/, posix/) give the real calls; unit tests put a recording
// one in place to see what would be called, and in which order.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/text_encoding.h"

class DiskFile;
struct FoundFile;

enum PrivilegeOutcome {
    kPrivilegeUnknown,  // the system has no such privilege
    kPrivilegeRefused,  // asked for, not granted
    kPrivilegeGranted,
};

// Security information flags as SetFileSecurity takes them.
const uint32_t kOwnerSecurityInformation = 0x1;
const uint32_t kGroupSecurityInformation = 0x2;
const uint32_t kDaclSecurityInformation = 0x4;
const uint32_t kSaclSecurityInformation = 0x8;

struct RestorePlatform {
    // Descriptors and streams exist here (NT-family Windows).
    bool (*canRestore)();
    // Said (format with what and the file's name) for each sub-block skipped
    // because canRestore is false; null says nothing.
    const char* skipNote;
    bool (*openProcessToken)(intptr_t* token);
    PrivilegeOutcome (*enablePrivilege)(intptr_t token, const char* privilege);
    void (*closeToken)(intptr_t token);
    bool (*setFileSecurity)(const char* name, const WideChar* wideName, uint32_t information,
                            const uint8_t* descriptor, size_t size);
    bool (*findFile)(const char* name, const WideChar* wideName, FoundFile* out);
    bool (*setAttributes)(const char* name, const WideChar* wideName, uint32_t attributes);
    // Creates the stream as a file, reporting a failure ("Cannot create %s", code 9).
    bool (*createStream)(DiskFile* stream, const char* name, const WideChar* wideName);
    // Puts the creation, access and write times found back on the file or folder.
    void (*putTimesBack)(const char* name, const WideChar* wideName, const FoundFile& found);
};

// The system's calls (backend).
const RestorePlatform& SystemRestorePlatform();
// The calls in use: the system's unless a test set others (null: the system's again).
const RestorePlatform& CurrentRestorePlatform();
void SetRestorePlatform(const RestorePlatform* platform);
