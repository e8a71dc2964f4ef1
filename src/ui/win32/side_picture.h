// The side picture of the start and license dialogs, drawn to its frame: the
// packager's picture may have any size, and the frame grows with the display's
// DPI (also when the dialog moves to another monitor).
#pragma once
#include <windows.h>

// For WM_DRAWITEM of the owner-drawn picture control; false for other controls.
bool DrawSidePicture(LPARAM drawItem);
