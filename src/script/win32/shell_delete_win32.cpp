#include "script/win32/shell_delete.h"

#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "platform/disk_file.h"

void DeleteTreeByShell(const char* name, const WideChar* wideName) {
    // The source is a list: one name and a second terminator.
    static WideChar from[1024 + 1];
    bool wide = wideName != nullptr && wideName[0] != 0 && NtMajorVersion() != 0;
    memset(from, 0, sizeof(from));
    if (wide)
        WideCopyN(from, wideName, 1023);
    else
        lstrcpynA((char*)from, name, 1024);
    SHFILEOPSTRUCTA operation;
    memset(&operation, 0, sizeof(operation));
    operation.wFunc = FO_DELETE;
    operation.pFrom = (const char*)from;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    // The wide record has the same layout, with wide names.
    if (wide)
        SHFileOperationW((SHFILEOPSTRUCTW*)&operation);
    else
        SHFileOperationA(&operation);
}
