// Functions over path strings: splitting into parts, testing and repairing names
// from an archive, and turning an archived name into a path that stays inside the
// destination folder. Nothing here touches the file system. Both '\' and '/' are
// separators. Functions that walk characters step over double-byte characters of
// the ANSI code page as units.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/text_encoding.h"

inline bool IsSeparator(unsigned c) { return c == '\\' || c == '/'; }
inline bool IsDriveColon(unsigned c) { return c == ':'; }

// Start of the name component (after the last separator, or after "X:").
const char* NamePart(const char* path);
char* NamePart(char* path);
const WideChar* NamePartW(const WideChar* path);
WideChar* NamePartW(WideChar* path);
// Start of the last character; the string itself when empty.
const char* LastCharStart(const char* text);
// Everything before the name component, with its trailing separator.
void CopyDirectoryPart(const char* path, char* out, size_t outSize = 1024);
// Cuts the name component off in place ("dir\name" -> "dir", "C:\name" -> "C:\").
void StripNamePart(char* path);
// The last '.' of the name component, or null.
const char* ExtensionPart(const char* path);
char* ExtensionPart(char* path);
// The extension (without the dot) equals ext, ignoring case.
bool ExtensionEquals(const char* path, const char* ext);
bool HasDriveLetter(const char* path);
// "X:\" for a drive path, "\\server\share\" for a network path, else empty.
void PathRootOf(const char* path, char* out);

// The name can be used as it is: not empty, no ':' after the second character,
// no control characters and none of ? * < > | ".
bool IsPlainFileName(const char* name);
// Turns the characters IsPlainFileName refuses into '_', in place.
void SanitizeFileName(char* name);
// Copies path into out (when given and not path itself) turning '/' into '\'.
// Gives the empty string when path does not fit into outSize.
char* ToBackslashes(char* path, char* out = nullptr, size_t outSize = 0);
bool HasWildcardChars(const char* name, const WideChar* wideName);

// A relative path that, appended to a folder, names that folder or something in
// it: no leading separator (a root or a server), no ':' (a drive or a stream) and
// no component of only dots and spaces but "." (".." and what may be trimmed into
// it).
bool StaysInFolder(const char* path);

// The part of an archived name that may be appended to the destination folder:
// parent references, drives, network prefixes and leading separators are
// dropped, so the result can never name anything outside the folder. Returns a
// pointer into name. With an output buffer (1024 units; may be name's own) the
// result is also copied there and made fit for the file system: every ':' becomes
// '_' (it could only name an alternate stream), a component that names a device
// (CON, NUL, COM1, ...) gets '_' for its last character, and a component of only
// dots and spaces other than "." and ".." (such as "..." or ".. ") is spelt with
// '_' (Windows cannot create it, and path normalisation may trim it into "..").
const char* SafeRelativePath(const char* name, char* out = nullptr);
const WideChar* SafeRelativePathW(const WideChar* name, WideChar* out = nullptr);

bool IsDeviceName(const char* component, size_t length);
bool IsDeviceNameW(const WideChar* component, size_t length);

// The number after the last ';' (0 when none); with cut, the ';' becomes the
// terminator in both names.
uint32_t TakeVersionSuffix(char* name, WideChar* wideName, bool cut);
