#include "app/win32/pending_parts.h"

// Each one goes away as soon as its part is written.
void RunScript(WindowHandle, const char*, ScriptPhase) {}
void RememberDestination(const char*) {}
void RemoveTempFolder() {}
int ShowLicenseDialog(WindowHandle) { return 1; }
