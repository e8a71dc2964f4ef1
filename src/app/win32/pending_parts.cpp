#include "app/win32/pending_parts.h"

// Weak, so that a real definition linked beside these does not clash. Each one
// goes away as soon as its part is written.
__attribute__((weak)) void RunExtraction(const char*) {}
__attribute__((weak)) void RunScript(WindowHandle, const char*, ScriptPhase) {}
__attribute__((weak)) void RememberDestination(const char*) {}
__attribute__((weak)) void RemoveTempFolder() {}
__attribute__((weak)) int ShowLicenseDialog(WindowHandle) { return 1; }
