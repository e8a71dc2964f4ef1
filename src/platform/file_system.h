// Operations on files and folders by name. Calls that take a name pair follow the
// name-pair rule of disk_file.h. None of them reports to the user: each returns its
// failure and the caller decides.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/code_page_text.h"  // OEM/ANSI conversions, CompareNoCase
#include "platform/text_encoding.h"
#include "platform/time_fields.h"

const uint32_t kAttrReadOnly = 0x01;
const uint32_t kAttrHidden = 0x02;
const uint32_t kAttrSystem = 0x04;
const uint32_t kAttrDirectory = 0x10;
const uint32_t kAttrArchive = 0x20;
const uint32_t kAttrNormal = 0x80;
const uint32_t kInvalidAttributes = 0xFFFFFFFF;

// Creates one folder and gives it the attributes; true when it was created.
bool CreateOneDirectory(const char* name, const WideChar* wideName, uint32_t attributes);
// Creates every folder along the path (at each '\'; on posix at '/' too). With
// isFile false the whole path is a folder too, unless it ends in a separator.
// Failures are ignored: a folder that exists already simply fails. Returns which
// folder along the path was the first one made (1 for the first, 0 for none),
// for RemoveDirectoriesAlong.
size_t CreateDirectoriesAlong(const char* path, const WideChar* widePath, bool isFile);
// Removes, deepest first, the folders along the path from the one `made` names
// (a result of CreateDirectoriesAlong for the same path): what a failed creation
// made. Only empty folders go.
void RemoveDirectoriesAlong(const char* path, const WideChar* widePath, size_t made);
// Removes one empty folder.
bool RemoveOneDirectory(const char* name, const WideChar* wideName);

// The attributes, or kInvalidAttributes when nothing exists under the name. On
// posix: kAttrDirectory for folders, kAttrReadOnly without the owner's write
// permission, else kAttrNormal.
uint32_t GetAttributes(const char* name, const WideChar* wideName);
// On posix only kAttrReadOnly has an effect, and not on folders (a read-only
// folder is still written into on Windows).
bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes);
bool ClearAttributes(const char* name, const WideChar* wideName);
// True when something exists under the name, a symbolic link whose target is
// missing included.
bool PathExists(const char* name, const WideChar* wideName);
// The name itself is a symbolic link (on Windows also a junction), not followed.
bool IsSymbolicLink(const char* name);
// True when a folder on the path after its first rootLength characters, or with
// withLast the last component too, is a symbolic link: nothing is created through
// it. The system's last error then tells so (ELOOP / ERROR_CANT_RESOLVE_FILENAME).
bool LinkOnPath(const char* name, size_t rootLength, bool withLast);
bool IsDirectoryAttribute(uint32_t attributes);

// Sets the times of a file or folder by its name pair (each time used when the
// record is given and holds a time). A read-only attribute is lifted for the
// change and put back afterwards. Does nothing on Windows 9x.
void SetTimesByName(const char* name, const TimeFields* modification, const TimeFields* creation,
                    const TimeFields* access, const WideChar* wideName = nullptr);

// The absolute path of name in output (1024 bytes, may be name itself); on
// failure output receives name unchanged.
void FullPathOf(const char* name, char* output);

bool DeleteByName(const char* name, const WideChar* wideName);
// Renames a file by narrow names (MoveFileA).
bool RenameFile(const char* from, const char* to);
