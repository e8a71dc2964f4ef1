// The installer's main window (dialog resource STARTDLG): picture, notes and
// message pane, destination folder, progress bar, Install and Cancel.
#pragma once
#include <windows.h>

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Appends one line to the message pane; error lines are bold dark red.
void AppendPaneLine(bool isError, const char* text);
// Ordinary lines are gathered and inserted together; this inserts what waits. Done
// before anything that lets the user read the pane (a prompt, the end of the run).
void FlushPane();
void EnableControl(HWND dialog, int id, bool enable);
// The shell's folder browser; true and the folder (at most 1023 characters) in
// outPath (1024 units) when the user chose a file-system folder.
bool BrowseForFolder(HWND owner, const char* title, WCHAR* outPath);
