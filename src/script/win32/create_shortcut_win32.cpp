// Shortcut: a shell link in a special folder of the Start menu or on the desktop.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>
#include <string.h>

#include "platform/file_system.h"
#include "platform/path_names.h"
#include "script/script_actions.h"
#include "script/shortcut_fields.h"
#include "script/win32/uninstall_names.h"

namespace {

// MultiByteToWideChar fails when the link name needs more than 260 UTF-16 units with its
// terminator, and then no link is saved.
const int kLinkNameUnits = 260;

// Adapts PathExists to FileExistsFn, with no wide name.
bool Exists(const char* name) { return PathExists(name, nullptr); }


// Needs COM initialized on the thread, which CreateShortcut does around the call. The working
// directory is the target's folder; an empty description or icon leaves the link's default. True
// only when IPersistFile::Save succeeds.
bool SaveLink(const char* target, const char* arguments, const char* description, const char* icon,
              const WCHAR* linkFile) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return false;
    link->SetPath(target);
    link->SetDescription(description[0] != 0 ? description : nullptr);
    if (icon[0] != 0) link->SetIconLocation(icon, 0);
    if (arguments[0] != 0) link->SetArguments(arguments);
    char folder[1024];
    // target is a full path under 1024 bytes, so it is copied whole.
    lstrcpynA(folder, target, sizeof(folder));
    StripNamePart(folder);
    if (folder[0] != 0) link->SetWorkingDirectory(folder);
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
        saved = SUCCEEDED(file->Save(linkFile, TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

}  // namespace

// out must hold MAX_PATH bytes, as SHGetPathFromIDListA may write that many; the item list is
// freed with the shell's allocator whether or not a path was found.
bool SpecialFolderPath(int id, char* out) {
    out[0] = 0;
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, id, &list)) || list == nullptr) return false;
    bool found = SHGetPathFromIDListA(list, out) != FALSE;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
        allocator->Free(list);
        allocator->Release();
    }
    return found;
}

// The fields are, in order: kind, source, link folder, description, link name and icon. The static
// buffers are shared by every call.
void CreateShortcut(char fields[6][4096]) {
    static char target[kShortcutFieldSize], arguments[kShortcutFieldSize];
    SplitShortcutSource(fields[1], Exists, target, arguments);
    // Paths that do not fit their buffers leave no shortcut rather than a wrong one.
    char fullTarget[1024];
    // A relative target is resolved against the current directory.
    DWORD n = GetFullPathNameA(target, sizeof(fullTarget), fullTarget, nullptr);
    if (n == 0 || n >= sizeof(fullTarget)) return;
    // A relative icon is taken in the destination, as the target is, when it is
    // there; otherwise (shell32.dll) the shell looks for it as it always has.
    char fullIcon[1024];
    const char* icon = fields[5];
    n = icon[0] != 0 ? GetFullPathNameA(icon, sizeof(fullIcon), fullIcon, nullptr) : 0;
    if (n != 0 && n < sizeof(fullIcon) && Exists(fullIcon)) icon = fullIcon;
    char special[MAX_PATH];
    if (!SpecialFolderPath(ShortcutFolderId(fields[0]), special)) return;
    char linkFolder[kLinkPathSize];
    if (!ShortcutLinkFolder(special, fields[2], linkFolder)) return;
    char linkFile[kLinkPathSize];
    if (ShortcutLinkFile(linkFolder, fields[4], fields[1], target, linkFile)) {
        // The offset where the part inside the special folder begins: "C:\X" gives 5, so
        // "C:\X\Acme\a.lnk" leaves "Acme\a.lnk".
        size_t specialLength = strlen(special) + (special[0] != 0 && *LastCharStart(special) != '\\');
        // The note with false comes before the folders along the link are made; the one with true
        // follows only a successful save.
        NoteShortcut(fields[0], linkFile, specialLength, false);
        CreateDirectoriesAlong(linkFile, nullptr, true);
        WCHAR wideLink[kLinkNameUnits];
        if (MultiByteToWideChar(CP_ACP, 0, linkFile, -1, wideLink, kLinkNameUnits) != 0) {
            OleInitialize(nullptr);
            if (SaveLink(fullTarget, arguments, fields[3], icon, wideLink))
                NoteShortcut(fields[0], linkFile, specialLength, true);
            OleUninitialize();
        }
    }
    // The shell is told the folder changed whenever the link name was built, whether the save
    // succeeded or not.
    if (linkFolder[0] != 0) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, linkFolder, nullptr);
}
