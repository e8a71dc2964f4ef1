// What the dialogs that edit a name in the caller's buffer share (RENAMEDLG,
// ASKNEXTVOL): the buffer kept with the dialog, OK and Cancel, and showing it.
#pragma once
#include <windows.h>

const int kNameDialogSize = 1024;

// Shows the dialog over the start dialog with nameBuffer (kNameDialogSize bytes)
// as the lParam of WM_INITDIALOG; true when it ended with OK.
bool RunNameDialog(const char* dialogName, DLGPROC procedure, char* nameBuffer);
// On WM_INITDIALOG: keeps the buffer with the dialog and shows its name in the edit.
char* KeepNameBuffer(HWND dialog, LPARAM lParam, int editId);
// The buffer KeepNameBuffer kept.
char* NameBuffer(HWND dialog);
// On WM_COMMAND: OK copies the edit's text into the buffer and ends the dialog
// with 1, Cancel ends it with 0; false for any other command.
bool EndNameDialog(HWND dialog, WPARAM wParam, int editId);
