#include "ui/win32/browse_for_file.h"

#include <cderr.h>
#include <commdlg.h>
#include <string.h>

#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "platform/path_names.h"

namespace {

const size_t kPathSize = 1024;

// Appends text and its terminator; false when the list is full.
bool AppendFilter(char* list, size_t size, size_t* used, const char* text) {
    size_t n = strlen(text) + 1;
    if (*used + n + 1 > size) return false;
    memcpy(list + *used, text, n);
    *used += n;
    return true;
}

}  // namespace

bool BrowseForFile(HWND owner, const char* title, char* path, const char* filterName) {
    // Name and pattern of the expected file, then all files; an empty string ends it.
    char filters[2 * kPathSize + 300];
    size_t used = 0;
    if (filterName != nullptr && *filterName != 0) {
        char name[kPathSize];
        lstrcpynA(name, filterName, sizeof(name));
        if (!AppendFilter(filters, sizeof(filters), &used, name) || !AppendFilter(filters, sizeof(filters), &used, name))
            used = 0;
    }
    AppendFilter(filters, sizeof(filters), &used, LoadLocalText(kMsgAllFiles));
    AppendFilter(filters, sizeof(filters), &used, "*");
    filters[used] = 0;

    char folder[kPathSize];
    folder[0] = 0;
    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof(ofn));
    // The record without the Windows 2000 fields, which every version accepts.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = owner;
    ofn.hInstance = (HINSTANCE)g_session.moduleInstance;
    ofn.lpstrFilter = filters;
    ofn.lpstrFile = path;
    ofn.nMaxFile = kPathSize;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
    if (NamePart(path) == path) {
        GetCurrentDirectoryA(sizeof(folder), folder);
        ofn.lpstrInitialDir = folder;
    }
    if (GetOpenFileNameA(&ofn)) return true;
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
    // A name the dialog cannot show: start again without it.
    path[0] = 0;
    return GetOpenFileNameA(&ofn) != 0;
}
