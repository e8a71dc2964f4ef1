// Delete: removes what a mask matches in the destination before extraction; what
// cannot be deleted is moved aside and deleted at the next restart.
#include <windows.h>
#include <string.h>

#include "base/error_report.h"
#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/path_names.h"
#include "script/bounded_text.h"
#include "script/delete_mask.h"
#include "script/numbered_name.h"
#include "script/script_actions.h"
#include "script/win32/shell_delete.h"

namespace {

bool NameTaken(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

void MoveAsideForRestart(const char* name) {
    char stem[1024];
    stem[0] = 0;
    if (!AppendWhole(stem, sizeof(stem), name) || !AppendWhole(stem, sizeof(stem), ".")) return;
    char moved[1024];
    if (!FirstFreeNumberedName(stem, ".tmp", NameTaken, moved, sizeof(moved))) return;
    if (MoveFileA(name, moved) && NtMajorVersion() != 0) MoveFileExA(moved, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace

void DeleteMatches(const char* value) {
    if (!IsDeleteMaskAllowed(value)) {
        ReportErrorId(kMsgDeleteOutside, value);
        return;
    }
    char current[1024];
    DWORD n = GetCurrentDirectoryA(sizeof(current), current);
    if (n == 0 || n >= sizeof(current)) return;
    char mask[kDeleteMaskSize];
    if (!DeleteMaskOf(current, value, mask)) return;
    bool wildcardAtRoot = IsRootFolder(current) && strpbrk(value, "*?") != nullptr;

    DirScanner scanner;
    scanner.SetSearchMask(mask);
    static FoundFile entry;
    while (scanner.NextFound(&entry)) {
        SetAttributesByName(entry.name, entry.wideName, 0);
        if (entry.isDirectory && NtMajorVersion() != 4) {
            // A wildcard at a drive's root would take whole system folders with it.
            if (wildcardAtRoot) break;
            DeleteTreeByShell(entry.name, entry.wideName);
        }
        if (PathExists(entry.name, entry.wideName) && !DeleteByName(entry.name, entry.wideName))
            MoveAsideForRestart(entry.name);
    }
}
