// The license dialog LICENSEDLG: the script's license text with Accept and Decline.
#pragma once
#include <windows.h>

// Walks the script's license phase; shows the dialog only when the script has a
// license. 1 accepted (or no license), 0 declined.
int ShowLicenseDialog(HWND owner);
