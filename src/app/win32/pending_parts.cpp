#include "app/win32/pending_parts.h"

// Each one goes away as soon as its part is written.
void ResolveDestination(WindowHandle, const char*) {}
void SavedPathName(const char* path, char* out) { out[0] = 0; (void)path; }
void RecallDestination(char*) {}
void RememberDestination(const char*) {}
void ChooseTempFolder(WindowHandle, const char*, char (*)[4096]) {}
void RemoveTempFolder() {}
void LaunchProgram(char*, bool) {}
void DeleteMatches(const char*) {}
void CreateShortcut(char (*)[4096]) {}
