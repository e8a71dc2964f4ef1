// The sub-blocks that belong to the file extracted just before them: "ACL" puts the
// file's security descriptor back, "STM" writes one of its alternate streams. Both
// need NT-family Windows; elsewhere they are skipped.
#pragma once
#include "platform/text_encoding.h"

class ArchiveReader;
struct ExtractOptions;

// The reader stands on a sub-block that follows a finished output (file or folder)
// named name / wideName (wideName may be null). Other sub-blocks are ignored. A
// test run checks the data and the stream's name and writes nothing.
void ApplySubBlock(const ExtractOptions& options, ArchiveReader& reader, const char* name,
                   const WideChar* wideName);

// What was asked for the restore privileges, once per process.
struct RestorePrivileges {
    bool requested;
    bool auditAllowed;  // the security privilege was granted: the SACL is set too
};
extern RestorePrivileges g_restorePrivileges;
