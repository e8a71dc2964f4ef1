// What the installer and its uninstaller share: the names of the record and of the
// uninstaller in the destination, and the key products are registered under.
#pragma once
#include <stddef.h>

#include "script/uninstall_record.h"

extern const wchar_t kUninstallKey[];         // ...\CurrentVersion\Uninstall\ (with the '\')
extern const wchar_t kRecordFileName[];       // uninstall.txt
extern const wchar_t kUninstallerFileName[];  // uninstall.exe

// Reads the record file name (UTF-16) into record: a RecordStatus, or
// kRecordUnopened when there is no such file to read.
const int kRecordUnopened = -1;
int ReadRecordFile(const wchar_t* name, UninstallRecord* record, size_t* badLine);

// The path of the shell's special folder id (ANSI, MAX_PATH bytes), as Shortcut
// makes its links there; false when there is none.
bool SpecialFolderPath(int id, char* out);

// Deletes the product's key a key entry's value ("HKCU NAME", "HKLM NAME") names.
void DeleteProductKey(const char* value);

// SavePath, while an installation keeps its record: the value name of the
// destination just remembered.
void NoteSavedPath(const wchar_t* name);

// Shortcut, while an installation keeps its record: kind is the Shortcut command's
// kind field, linkFile the link's full name whose
// first specialLength characters are its special folder and a '\'. Before the link
// is made (saved false) the folders along it that do not exist yet are noted; once
// it is saved, the link.
void NoteShortcut(const char* kind, const char* linkFile, size_t specialLength, bool saved);
