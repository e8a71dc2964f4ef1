/*
 * Keeps an uninstall record as a growable array of heap strings, one "KIND VALUE" entry each, and
 * converts it to and from its text. Every entry, whether added by AddRecordEntry or read by
 * ParseRecord, passes through MakeLine, which turns '/' into '\' where paths are meant and checks
 * the value, so the array holds lines only in the form they are written back. ParseRecord may add
 * to a record that already has entries; SortRecord then orders and deduplicates them, and
 * RecordText joins them under the header. InitRecord comes before any other call; FreeRecord
 * leaves the record empty and reusable.
 */
#include "script/uninstall_record.h"

#include <stdlib.h>
#include <string.h>

#include "platform/path_names.h"

const char kRecordHeader[] = "Mosk SFX uninstall record 1\n";
// Starts null; nothing in this file sets or calls it.
InstallNoteFn g_installNote = nullptr;

namespace {

// Indexed by RecordKind, so the order must match the enum.
const char* const kKindNames[kRecordKindCount] = {
    "file", "folder", "shortcut", "shortcut-folder", "key", "saved-path", "destination-made",
};

// Bytes above 0x7F pass, so UTF-8 names are kept; only ASCII control codes and DEL are refused.
bool HasControl(const char* text) {
    for (; *text != 0; text++)
        if ((unsigned char)*text < 0x20 || *text == 0x7F) return true;
    return false;
}

// "P Acme\x.lnk": a kind, then a path inside its special folder.
bool IsShortcutValue(const char* value, bool link) {
    const char* kinds = "PSTD";
    // The empty test is needed because strchr also finds the terminator, which would let a 0 kind
    // through.
    if (value[0] == 0 || strchr(kinds, value[0]) == nullptr) return false;
    const char* path = value + 1;
    // Only an upper-case A marks all users here, and exactly one space must follow the kind.
    if (*path == 'A') path++;
    if (*path++ != ' ' || !IsInsidePath(path)) return false;
    return !link || ExtensionEquals(path, "lnk");
}

bool IsValidValue(RecordKind kind, const char* value) {
    if (HasControl(value)) return false;
    switch (kind) {
        case kRecordFile:
        case kRecordFolder: return IsInsidePath(value);
        case kRecordShortcut: return IsShortcutValue(value, true);
        case kRecordShortcutFolder: return IsShortcutValue(value, false);
        case kRecordKey:
            // A key of its own under Uninstall, never a path to another.
            return (strncmp(value, "HKCU ", 5) == 0 || strncmp(value, "HKLM ", 5) == 0) && value[5] != 0 &&
                   strchr(value, '\\') == nullptr && strlen(value + 5) < 256;
        case kRecordSavedPath: return value[0] != 0 && strlen(value) < 1024;
        case kRecordDestinationMade: return value[0] >= '1' && value[0] <= '9' && value[1] == 0;
        default: return false;
    }
}

bool Append(UninstallRecord* record, const char* line, size_t length) {
    if (record->count == record->capacity) {
        // Growth from empty: 32, 72, 122 pointers; a failed realloc leaves the old array, count
        // and capacity as they were.
        size_t capacity = record->capacity + record->capacity / 4 + 32;
        char** lines = (char**)realloc(record->lines, capacity * sizeof(char*));
        if (lines == nullptr) return false;
        record->lines = lines;
        record->capacity = capacity;
    }
    char* copy = (char*)malloc(length + 1);
    if (copy == nullptr) return false;
    memcpy(copy, line, length);
    copy[length] = 0;
    record->lines[record->count++] = copy;
    return true;
}

// "KIND VALUE" in line (kRecordLineSize bytes), separators made '\'; false when
// it is no entry.
bool MakeLine(RecordKind kind, const char* value, char* line) {
    if ((unsigned)kind >= kRecordKindCount) return false;
    size_t a = strlen(kKindNames[kind]), b = strlen(value);
    // Example: "file " is 5 bytes, so its value may have at most 2042 bytes, 2047 with the kind
    // and 2048 with the terminator.
    if (a + 1 + b >= kRecordLineSize) return false;
    memcpy(line, kKindNames[kind], a);
    line[a] = ' ';
    memcpy(line + a + 1, value, b + 1);
    // Key names and saved paths are checked as written, slashes included.
    if (kind != kRecordKey && kind != kRecordSavedPath)
        for (char* p = line + a + 1; *p != 0; p++)
            if (*p == '/') *p = '\\';
    return IsValidValue(kind, line + a + 1);
}

// Splits "KIND VALUE"; kRecordKindCount when the kind is unknown.
RecordKind KindOf(const char* line, const char** value) {
    for (int k = 0; k < kRecordKindCount; k++) {
        size_t n = strlen(kKindNames[k]);
        // The space must follow the name: "shortcut-folder P x" fails the "shortcut" test at '-'
        // and then matches "shortcut-folder".
        if (strncmp(line, kKindNames[k], n) == 0 && line[n] == ' ') {
            *value = line + n + 1;
            return (RecordKind)k;
        }
    }
    *value = line;
    return kRecordKindCount;
}

}  // namespace

void InitRecord(UninstallRecord* record) {
    record->lines = nullptr;
    record->count = 0;
    record->capacity = 0;
}

void FreeRecord(UninstallRecord* record) {
    for (size_t i = 0; i < record->count; i++) free(record->lines[i]);
    free(record->lines);
    InitRecord(record);
}

bool IsInsidePath(const char* path) {
    if (path[0] == 0 || path[0] == '\\' || path[0] == '/' || strchr(path, ':') != nullptr || HasControl(path))
        return false;
    const char* part = path;
    for (;;) {
        const char* end = part;
        while (*end != 0 && *end != '\\' && *end != '/') end++;
        // Catches empty components, such as "a\\b" or a trailing "\", where part then starts at
        // the terminator.
        if (end == part) return false;
        const char* p = part;
        while (p < end && (*p == '.' || *p == ' ')) p++;
        if (p == end) return false;  // ".", "..", and ".. " that Windows trims into it
        if (*end == 0) return true;
        part = end + 1;
    }
}

bool AddRecordEntry(UninstallRecord* record, RecordKind kind, const char* value) {
    char line[kRecordLineSize];
    return MakeLine(kind, value, line) && Append(record, line, strlen(line));
}

RecordStatus ParseRecord(const char* text, size_t length, UninstallRecord* record, size_t* badLine) {
    *badLine = 0;
    // An editor may have put a byte-order mark in front.
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    // The header is compared without its LF, so a CR LF after it is accepted as well.
    size_t headerLength = strlen(kRecordHeader) - 1;
    if (length < headerLength || memcmp(text, kRecordHeader, headerLength) != 0) return kRecordNotRecord;
    size_t at = headerLength;
    if (at < length && text[at] == '\r') at++;
    // at equal to length here means the text is the header alone, a record with no entries.
    if (at < length && text[at] != '\n') return kRecordNotRecord;
    // Entries already in the record stay; on failure only those from first on are removed, so
    // nothing of this text is left.
    size_t first = record->count;
    size_t number = 1;
    char line[kRecordLineSize];
    while (at < length) {
        at++;  // the LF before this line
        size_t end = at;
        while (end < length && text[end] != '\n') end++;
        size_t n = end - at;
        if (n > 0 && text[at + n - 1] == '\r') n--;
        number++;
        if (n == 0) {  // an empty line, or the end after the last LF
            at = end;
            continue;
        }
        RecordStatus status = kRecordDamaged;
        // A line of 2048 bytes or more, one with a NUL, one of unknown kind, or one whose value
        // MakeLine refuses is damaged.
        if (n < kRecordLineSize && memchr(text + at, 0, n) == nullptr) {
            memcpy(line, text + at, n);
            line[n] = 0;
            const char* value;
            RecordKind kind = KindOf(line, &value);
            char made[kRecordLineSize];
            // The stored line is MakeLine's, so "file bin/a.exe" is kept as "file bin\a.exe".
            if (kind != kRecordKindCount && MakeLine(kind, value, made))
                status = Append(record, made, strlen(made)) ? kRecordOk : kRecordNoMemory;
        }
        if (status != kRecordOk) {
            while (record->count > first) free(record->lines[--record->count]);
            // Running out of memory leaves *badLine at 0.
            if (status == kRecordDamaged) *badLine = number;
            return status;
        }
        at = end;
    }
    return kRecordOk;
}

void SortRecord(UninstallRecord* record) {
    if (record->count == 0) return;
    // Shell sort: small, no recursion or allocation, and fast enough for records of
    // many thousands of lines (gaps of about a third, down to 1).
    char** lines = record->lines;
    size_t gap = record->count;
    do {
        // Gaps for 10 lines: 4, 2, then 1; the last pass is a plain insertion sort, so the array
        // ends fully ordered.
        gap = gap / 3 + 1;
        for (size_t i = gap; i < record->count; i++)
            for (size_t j = i; j >= gap && strcmp(lines[j - gap], lines[j]) > 0; j -= gap) {
                char* swap = lines[j];
                lines[j] = lines[j - gap];
                lines[j - gap] = swap;
            }
    } while (gap > 1);
    // Once sorted, equal lines sit side by side, so comparing with the last kept line finds every
    // duplicate; the first line is always kept.
    size_t kept = 1;
    for (size_t i = 1; i < record->count; i++) {
        if (strcmp(record->lines[i], record->lines[kept - 1]) == 0)
            free(record->lines[i]);
        else
            record->lines[kept++] = record->lines[i];
    }
    record->count = kept;
}

char* RecordText(const UninstallRecord* record, size_t* length) {
    // Header, each line and its LF, plus one byte for the terminator that *length leaves out; an
    // empty record gives the header alone.
    size_t total = strlen(kRecordHeader);
    for (size_t i = 0; i < record->count; i++) total += strlen(record->lines[i]) + 1;
    char* text = (char*)malloc(total + 1);
    if (text == nullptr) return nullptr;
    size_t at = strlen(kRecordHeader);
    memcpy(text, kRecordHeader, at);
    for (size_t i = 0; i < record->count; i++) {
        size_t n = strlen(record->lines[i]);
        memcpy(text + at, record->lines[i], n);
        text[at + n] = '\n';
        at += n + 1;
    }
    text[at] = 0;
    *length = at;
    return text;
}

// i must be below count; nothing here checks it.
RecordKind EntryKind(const UninstallRecord* record, size_t i, const char** value) {
    return KindOf(record->lines[i], value);
}
