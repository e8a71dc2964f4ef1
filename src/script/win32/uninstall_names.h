// What the installer and its uninstaller share: the names of the record and of the
// uninstaller in the destination, and the key products are registered under.
#pragma once
#include <stddef.h>

extern const wchar_t kUninstallKey[];         // ...\CurrentVersion\Uninstall\ (with the '\')
extern const wchar_t kRecordFileName[];       // uninstall.txt
extern const wchar_t kUninstallerFileName[];  // uninstall.exe

// Shortcut, while an installation keeps its record: folderId is the special folder
// (ShortcutFolderId), linkFile the link's full name whose
// first specialLength characters are its special folder and a '\'. Before the link
// is made (saved false) the folders along it that do not exist yet are noted; once
// it is saved, the link.
void NoteShortcut(int folderId, const char* linkFile, size_t specialLength, bool saved);
