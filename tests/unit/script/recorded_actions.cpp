/*
 * Records each outside action the script walker calls as one string in g_actions: an action tag
 * followed by its arguments. Tests can then compare the order and content of the calls. TempMode
 * keeps its value and the first two fields, Uninstall the first three fields, and Shortcut all six
 * joined by '|'. The window handle is ignored, and BeginInstallRecord records nothing.
 */
#include "unit/script/recorded_actions.h"

#include "script/script_actions.h"

std::vector<std::string> g_actions;

void ResolveDestination(WindowHandle, const char* value) { g_actions.push_back(std::string("Path:") + value); }
void ChooseTempFolder(WindowHandle, const char* value, char fields[6][4096]) {
    g_actions.push_back(std::string("TempMode:") + value + "|" + fields[0] + "|" + fields[1]);
}
void LaunchProgram(char* command, bool presetup) {
    g_actions.push_back(std::string(presetup ? "Presetup:" : "Setup:") + command);
}
void DeleteMatches(const char* value) { g_actions.push_back(std::string("Delete:") + value); }
void CreateShortcut(char fields[6][4096]) {
    std::string s = "Shortcut:";
    for (int i = 0; i < 6; i++) s += std::string(i ? "|" : "") + fields[i];
    g_actions.push_back(s);
}
void WriteUninstaller(char fields[6][4096]) {
    g_actions.push_back(std::string("Uninstall:") + fields[0] + "|" + fields[1] + "|" + fields[2]);
}
void BeginInstallRecord(wchar_t*) {}
