// The system's open-file dialog, for choosing one existing file.
#pragma once
#include <windows.h>

// Lets the user choose a file; path (1024 bytes) holds the starting name and, on
// true, the chosen file. With a filter name the first filter lists only files of
// that name; the second lists all files.
bool BrowseForFile(HWND owner, const char* title, char* path, const char* filterName);
