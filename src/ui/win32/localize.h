// Translation of the stub's own texts through the message block.
#pragma once
#include <windows.h>

#include "ui/message_table.h"

// Reads the message block from the module file, by its wide name, and decides the
// dialogs' direction.
void LoadMessageTable(MessageTable* table, const wchar_t* modulePath);
// Every dialog procedure calls this first, for every message, with its resource name.
void DialogHook(HWND window, UINT message, const char* dialogName);
// Translates the caption and control texts of a dialog and rescales it.
void LocalizeDialog(const MessageTable* table, HWND window, const char* dialogName);
