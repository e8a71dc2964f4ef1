// What the script's commands do outside the installer: destination, remembered
// paths, temporary folder, programs, deletions and shortcuts. The walker calls
// them in their phase; all of them run on the GUI thread and fail silently.
#pragma once
#include <stdint.h>

#include "base/sfx_session.h"

// Path: sets scriptPath and fills the destination combo box of the start dialog.
void ResolveDestination(WindowHandle startDialog, const char* value);
// The registry value name for a Path value: ':', '\' and '/' become '%'.
// out holds at least 1024 bytes.
void SavedPathName(const char* path, char* out);
// With SavePath: remembers the destination chosen for scriptPath.
void RememberDestination(const WideChar* destination);
// TempMode in PhaseTempFolder: picks the folder, may ask and end the dialog.
// fields: the six fields of the value (each up to 4096 bytes).
void ChooseTempFolder(WindowHandle startDialog, const char* value, char fields[6][4096]);
// At exit and after a fatal error in TempMode: removes the folder made by this run.
void RemoveTempFolder();
// Presetup and Setup: command is a writable 4096-byte buffer.
void LaunchProgram(char* command, bool presetup);
// Delete: removes what the mask (relative to the current folder) matches.
void DeleteMatches(const char* value);
// Shortcut: kind, source, folder, description, name, icon.
void CreateShortcut(char fields[6][4096]);
// With Uninstall, before the destination is made: what the installation makes is
// noted from here on (the folders along the destination, files and folders through
// g_installNote, shortcuts by CreateShortcut).
void BeginInstallRecord(wchar_t* destination);
// Uninstall (name, publisher, version), after a successful installation into the
// current folder: writes the record of what it made (merged with an earlier one),
// the uninstaller, and registers the product for the system's list of programs.
void WriteUninstaller(char fields[6][4096]);
