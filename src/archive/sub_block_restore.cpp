#include "archive/sub_block_restore.h"

#include <string.h>

#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/extract_options.h"
#include "archive/restore_platform.h"
#include "archive/security_descriptor.h"
#include "archive/stream_name.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/ui_seam.h"
#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"

RestorePrivileges g_restorePrivileges = {false, false};

namespace {

const char kSecurityBlock[] = "ACL";
const char kStreamBlock[] = "STM";

// The platform cannot hold what the sub-block carries: a note where the platform
// gives one, nothing otherwise.
bool CanRestore(const RestorePlatform& platform, const char* what, const char* name) {
    if (platform.canRestore()) return true;
    if (platform.skipNote != nullptr) PaneInfo(platform.skipNote, what, name);
    return false;
}

// The descriptor in the buffer, whole; damage is reported here.
bool ReadDescriptor(ArchiveReader& reader, ByteBuffer& descriptor) {
    if (!UnpackSubBlock(reader, &descriptor, nullptr)) return false;
    // The system would follow offsets that lead out of the buffer.
    if (IsWholeSecurityDescriptor(descriptor.Data(), descriptor.Length())) return true;
    ReportErrorId(kMsgSubBlockCrcFailed, reader.Name(), reader.subBlock.name);
    RecordExitCode(kExitDamaged);
    return false;
}

// The stream's path after the file's name in path (kStreamPathUnits); a path too
// long or a name that is no name is reported here.
bool StreamPathFor(ArchiveReader& reader, const char* name, const WideChar* wideName, WideChar* path) {
    WideChar fileName[1024];
    if (wideName != nullptr) {
        WideCopyN(fileName, wideName, 1023);
        fileName[1023] = 0;
    } else if (!AnsiToWide(name, fileName, 1024)) {
        fileName[0] = 0;
    }
    // The stream's name: UTF-16 little-endian units in the header data.
    const ByteBuffer& data = reader.subBlock.subData;
    size_t count = data.Length() / 2;
    WideChar units[kStreamPathUnits];
    size_t taken = count < kStreamPathUnits ? count : kStreamPathUnits;
    for (size_t i = 0; i < taken; i++) units[i] = (WideChar)(data.Data()[2 * i] | (data.Data()[2 * i + 1] << 8));
    StreamPathResult made = count < kStreamPathUnits ? MakeStreamPath(fileName, units, count, path)
                                                      : kStreamPathTooLong;
    if (made == kStreamPathMade) return true;
    if (made == kStreamNameRefused) ReportErrorId(kMsgSubBlockHeaderCorrupt);
    RecordExitCode(kExitDamaged);
    return false;
}

// A test run checks what an extraction would restore, and writes nothing.
void TestSubBlock(ArchiveReader& reader, const char* name, const WideChar* wideName, bool security) {
    if (security) {
        ByteBuffer descriptor;
        ReadDescriptor(reader, descriptor);
        return;
    }
    WideChar path[kStreamPathUnits];
    if (StreamPathFor(reader, name, wideName, path)) UnpackSubBlock(reader, nullptr, nullptr);
}

// Asks once per process for the privileges that let a descriptor set its owner
// (restore) and its audit part (security).
void EnableRestorePrivileges() {
    if (g_restorePrivileges.requested) return;
    g_restorePrivileges.requested = true;
    const RestorePlatform& platform = CurrentRestorePlatform();
    intptr_t token = 0;
    if (!platform.openProcessToken(&token)) return;
    if (platform.enablePrivilege(token, "SeSecurityPrivilege") == kPrivilegeGranted)
        g_restorePrivileges.auditAllowed = true;
    platform.enablePrivilege(token, "SeRestorePrivilege");
    platform.closeToken(token);
}

void RestoreSecurity(ArchiveReader& reader, const char* name, const WideChar* wideName) {
    const RestorePlatform& platform = CurrentRestorePlatform();
    if (!CanRestore(platform, "security descriptor", name)) return;
    ByteBuffer descriptor;
    if (!ReadDescriptor(reader, descriptor)) return;
    EnableRestorePrivileges();
    uint32_t information = kOwnerSecurityInformation | kGroupSecurityInformation | kDaclSecurityInformation;
    if (g_restorePrivileges.auditAllowed) information |= kSaclSecurityInformation;
    if (!platform.setFileSecurity(name, wideName, information, descriptor.Data(), descriptor.Length())) {
        ReportErrorId(kMsgSecurityNotSet, name);
        RecordExitCode(kExitWarning);
    }
}

void RestoreStream(ArchiveReader& reader, const char* name, const WideChar* wideName) {
    const RestorePlatform& platform = CurrentRestorePlatform();
    if (!CanRestore(platform, "alternate stream", name)) return;
    WideChar path[kStreamPathUnits];
    if (!StreamPathFor(reader, name, wideName, path)) return;

    FoundFile found;
    bool exists = platform.findFile(name, wideName, &found);
    bool readOnly = exists && (found.attributes & kAttrReadOnly) != 0;
    if (readOnly) platform.setAttributes(name, wideName, found.attributes & ~kAttrReadOnly);

    char narrowPath[1024];
    if (!WideToAnsi(path, narrowPath, sizeof(narrowPath))) narrowPath[0] = 0;
    {
        // A stream whose data fails is deleted when `stream` ends unclosed.
        DiskFile stream;
        if (platform.createStream(&stream, narrowPath, path) && UnpackSubBlock(reader, nullptr, &stream))
            stream.Close();
    }
    // Writing the stream changed the file's times.
    if (exists) platform.putTimesBack(name, wideName, found);
    if (readOnly) platform.setAttributes(name, wideName, found.attributes);
}

}  // namespace

void ApplySubBlock(const ExtractOptions& options, ArchiveReader& reader, const char* name,
                   const WideChar* wideName) {
    const char* block = reader.subBlock.name;
    bool security = options.restoreSecurity && strcmp(block, kSecurityBlock) == 0;
    bool stream = strcmp(block, kStreamBlock) == 0;
    if (wideName != nullptr && wideName[0] == 0) wideName = nullptr;
    if (options.command == 'T') {
        if (security || stream) TestSubBlock(reader, name, wideName, security);
    } else if (security) {
        RestoreSecurity(reader, name, wideName);
    } else if (stream) {
        RestoreStream(reader, name, wideName);
    }
}
