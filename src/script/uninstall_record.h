// The uninstall record: what an installation made, kept in the destination so that
// the uninstaller removes exactly that and nothing else. UTF-8 text, one entry a
// line (LF; CR LF is read too), the first line naming the format:
//
//   Mosk SFX uninstall record 1
//   file bin\tools.exe                 a file, relative to the record's folder
//   folder bin                         a folder made there (removed when empty)
//   shortcut P Acme\Acme Tools.lnk     a shortcut, relative to its special folder
//   shortcut-folder P Acme             a folder made there for shortcuts
//   key HKCU Acme Tools                the key under ...\CurrentVersion\Uninstall
//   saved-path C%%Tools%App            a remembered destination (HKCU\Software\Mosk SFX)
//   destination-made 2                 the installation made the record's folder and
//                                      the one above it (1 to 9 folders; removed
//                                      when empty; no entry when it existed)
//
// Shortcut kinds are those of the Shortcut command (P, S, T, D), followed by A for
// the folders of all users. Paths use '\' ('/' is read as '\'). A record is written
// sorted, each line once, so that two records merge by joining their lines.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/text_encoding.h"

enum RecordKind {
    kRecordFile,
    kRecordFolder,
    kRecordShortcut,
    kRecordShortcutFolder,
    kRecordKey,
    kRecordSavedPath,
    kRecordDestinationMade,
    kRecordKindCount,
};

enum RecordStatus {
    kRecordOk,
    kRecordNotRecord,  // no header line of this format (or of a later version)
    kRecordDamaged,    // a line that is not an entry, or names something outside
    kRecordNoMemory,
};

const size_t kRecordLineSize = 2048;  // a line, its terminator included

struct UninstallRecord {
    char** lines;  // "KIND VALUE", each allocated
    size_t count;
    size_t capacity;
};

extern const char kRecordHeader[];  // the first line, with its LF

void InitRecord(UninstallRecord* record);
void FreeRecord(UninstallRecord* record);

// Appends one entry; the value is checked as a record's line is. False when it is
// refused or memory runs out.
bool AddRecordEntry(UninstallRecord* record, RecordKind kind, const char* value);

// Adds the entries of a record's text to record. On kRecordDamaged, *badLine is the
// number of the first bad line and nothing was added.
RecordStatus ParseRecord(const char* text, size_t length, UninstallRecord* record, size_t* badLine);

// Sorts the entries and keeps each once.
void SortRecord(UninstallRecord* record);

// The record's text (header and entries, each line ending in LF), allocated with
// malloc; null when memory runs out.
char* RecordText(const UninstallRecord* record, size_t* length);

// The kind of entry i and its value (after the kind's name and a space).
RecordKind EntryKind(const UninstallRecord* record, size_t i, const char** value);

// Set while an installation keeps its record. The extraction calls it for each
// entry it writes, with the name relative to the destination (the wide one may be
// empty): first with done false, before any folder along the name is made (a
// folder entry's own name included), then with done true once a file is complete.
typedef void (*InstallNoteFn)(const char* name, const WideChar* wide, bool folder, bool done, uint64_t size);
extern InstallNoteFn g_installNote;

// A relative path that stays inside its folder: not empty, no drive, no leading
// separator, no ':' (no stream either), no empty component, none made of dots
// and spaces only (Windows trims ".. " into ".."), no control character.
bool IsInsidePath(const char* path);
