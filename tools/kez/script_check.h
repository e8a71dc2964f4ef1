// kez a -z: the installer script is checked as it is stored. Lines the installer
// would pass over (unknown command names, a space before '=', a command without
// the value it needs, an unclosed text block) are warnings with their line
// numbers; a file that is not text at all is an error.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// False after the error was reported (the script is not stored); warnings are
// reported and recorded (exit code 1).
bool CheckScript(const std::string& fileName, const std::vector<uint8_t>& bytes);

// Shortcut lines whose kind is none of P, S, T, D, or whose relative source names
// no entry of the archive (archiveNames: stored names, '\' between folders), are
// warnings with their line numbers; so are an Uninstall line without a name, with
// TempMode, or with an archive that has its own uninstall.exe or uninstall.txt.
void CheckShortcuts(const std::string& fileName, const std::vector<uint8_t>& bytes,
                    const std::vector<std::string>& archiveNames);
