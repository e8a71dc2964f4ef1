// The installer's main window (dialog resource STARTDLG): picture, notes and
// message pane, destination folder, progress bar, Install and Cancel.
#pragma once
#include <windows.h>

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Appends one line to the message pane; error lines are bold dark red.
void AppendPaneLine(bool isError, const char* text);
void EnableControl(HWND dialog, int id, bool enable);
// The shell's folder browser; true and the folder (at most 1023 characters) in
// outPath (1024 bytes) when the user chose a file-system folder.
bool BrowseForFolder(HWND owner, const char* title, char* outPath);
