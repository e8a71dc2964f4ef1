// The text side of a Shortcut command: which special folder, the split of the
// source field into target and arguments, and the names of the link's folder and
// file.
#pragma once
#include <stddef.h>

const size_t kShortcutFieldSize = 4096;
const size_t kLinkPathSize = 1024;

// The shell's folder id for the kind field: P the Start menu's programs, S the
// Start menu, T Startup, anything else the desktop; followed by A (as in PA), the
// folder of all users.
int ShortcutFolderId(const char* kind);
// The kind as 0 to 3 (P, S, T, the desktop), 4 to 7 the same of all users.
int ShortcutKindIndex(const char* kind);

typedef bool (*FileExistsFn)(const char* name);

// target and arguments hold kShortcutFieldSize bytes each. A quoted source is the
// quoted target and everything after it; otherwise the longest prefix ending at a
// space or slash that names an existing file is the target.
void SplitShortcutSource(const char* source, FileExistsFn exists, char* target, char* arguments);

// The special folder with a backslash, then the folder field and a backslash
// (kLinkPathSize bytes). False when it does not fit, or when the folder field would
// lead out of the special folder (a drive, a server, a root or "..").
bool ShortcutLinkFolder(const char* specialFolder, const char* folderField, char* out);
// The link folder, the name part of the name field (of the source field when the
// name field is empty, of the target when the source is quoted) and ".lnk" unless
// it ends in it (kLinkPathSize bytes). False when it does not fit.
bool ShortcutLinkFile(const char* linkFolder, const char* nameField, const char* source, const char* target,
                      char* out);
