/*
 * Takes paths apart into name, folder, extension and root, checks and repairs file names, and
 * turns archived names into relative paths that stay inside the destination. Narrow paths are
 * stepped character by character with NextChar, and wide ones unit by unit. SafeRelativePath first
 * drops whatever could climb out or point elsewhere (SafeStart), then rewrites each component that
 * Windows would alter or take as a device (NeutralizeComponents). TakeVersionSuffix reads, and can
 * cut, a ";number" suffix from both name forms.
 */
#include "platform/path_names.h"

#include <stdio.h>
#include <string.h>

#include "platform/code_page_text.h"

const char* NamePart(const char* path) {
    const char* afterSeparator = nullptr;
    for (const char* p = path; *p != 0; p = NextChar(p))
        if (IsSeparator((uint8_t)*p)) afterSeparator = p + 1;
    if (afterSeparator != nullptr) return afterSeparator;
    // The drive test is skipped when the first byte is a lead byte of a multi-byte code page,
    // because path[1] would then be its trail byte.
    bool firstIsSingleByte = !(IsMultiByteCodePage() && g_leadByteTable[(uint8_t)path[0]] != 0);
    if (path[0] != 0 && path[1] == ':' && firstIsSingleByte) return path + 2;
    return path;
}

char* NamePart(char* path) { return (char*)NamePart((const char*)path); }

// Scans back from the end to the last separator: "a\b" gives "b", and "C:x" gives "x".
const WideChar* NamePartW(const WideChar* path) {
    size_t n = WideLength(path);
    while (n > 0) {
        if (IsSeparator(path[n - 1])) return path + n;
        n--;
    }
    if (path[0] != 0 && path[1] == ':') return path + 2;
    return path;
}

WideChar* NamePartW(WideChar* path) { return (WideChar*)NamePartW((const WideChar*)path); }

// Returns text itself for an empty string, so *LastCharStart(p) is 0 there.
const char* LastCharStart(const char* text) {
    const char* last = text;
    for (const char* p = text; *p != 0; p = NextChar(p)) last = p;
    return last;
}

// Keeps everything before the name part, separator included, cut to outSize-1 bytes: "C:\a\b.txt"
// gives "C:\a\".
void CopyDirectoryPart(const char* path, char* out, size_t outSize) {
    if (outSize == 0) return;
    size_t n = (size_t)(NamePart(path) - path);
    if (n > outSize - 1) n = outSize - 1;
    memcpy(out, path, n);
    out[n] = 0;
}

void StripNamePart(char* path) {
    // Examples: "C:\a\b" becomes "C:\a", "C:\x" becomes "C:\", "\x" becomes "\", "a\b" becomes
    // "a", and "C:x" becomes "C:".
    size_t offset = (size_t)(NamePart(path) - path);
    // Keep the separator that makes a root ("\", "C:\").
    if (offset >= 2 && (path[1] != ':' || offset >= 4))
        path[offset - 1] = 0;
    else
        path[offset] = 0;
}

// Returns the last '.' of the name part, dot included, or null when there is none; dots in folder
// names never count.
const char* ExtensionPart(const char* path) {
    const char* name = NamePart(path);
    // In a multi-byte code page the scan steps by character, so only a real '.' character is
    // found.
    if (!IsMultiByteCodePage()) return strrchr(name, '.');
    const char* dot = nullptr;
    for (const char* p = name; *p != 0; p = NextChar(p))
        if (*p == '.') dot = p;
    return dot;
}

char* ExtensionPart(char* path) { return (char*)ExtensionPart((const char*)path); }

bool ExtensionEquals(const char* path, const char* ext) {
    const char* dot = ExtensionPart(path);
    // ext is given without its dot: ExtensionEquals("a.TXT", "txt") is true.
    return dot != nullptr && CompareNoCase(dot + 1, ext) == 0;
}

bool HasDriveLetter(const char* path) {
    // The first byte is folded with OemUpperChar before the A..Z test, so "c:" counts too.
    uint8_t c = OemUpperChar((uint8_t)path[0]);
    return c >= 'A' && c <= 'Z' && path[1] == ':';
}

void PathRootOf(const char* path, char* out) {
    out[0] = 0;
    if (HasDriveLetter(path)) {
        // A size of 4 holds "X:\" and its terminator, with the letter kept as written.
        snprintf(out, 4, "%c:\\", path[0]);
        return;
    }
    // Otherwise only a UNC path has a root: "\\srv\sh\x" gives "\\srv\sh\", a path with no
    // backslash after the share is its own root, and one with no backslash after the server has
    // none.
    if (path[0] != '\\' || path[1] != '\\') return;
    const char* server = strchr(path + 2, '\\');
    if (server == nullptr) return;
    const char* share = strchr(server + 1, '\\');
    size_t n = share != nullptr ? (size_t)(share + 1 - path) : strlen(path);
    if (n > 1023) n = 1023;
    memcpy(out, path, n);
    out[n] = 0;
}

// The c != 0 test is needed because strchr would otherwise find the string's terminator.
static bool IsUnusableChar(uint8_t c) { return c < 32 || (c != 0 && strchr("?*<>|\"", c) != nullptr); }

bool IsPlainFileName(const char* name) {
    if (name[0] == 0) return false;
    // A ':' is allowed only within the first two bytes, where a drive's colon sits.
    if (name[1] != 0 && strchr(name + 2, ':') != nullptr) return false;
    for (const char* p = name; *p != 0; p = NextChar(p))
        if ((uint8_t)*p < 32) return false;
    return strpbrk(name, "?*<>|\"") == nullptr;
}

// Works in place: control characters and ?*<>|" become '_', and so does any ':' from the third
// byte on.
void SanitizeFileName(char* name) {
    for (char* p = name; *p != 0; p = NextChar(p))
        if (IsUnusableChar((uint8_t)*p)) *p = '_';
    for (char* p = name; *p != 0; p = NextChar(p))
        if (*p == ':' && p - name >= 2) *p = '_';
}

// When out is another buffer, path is copied into it first (an empty result when it does not fit).
// '/' then becomes '\' in the target, found by walking the source by characters. With out null or
// equal to path, the conversion is in place.
char* ToBackslashes(char* path, char* out, size_t outSize) {
    char* target = path;
    if (out != nullptr && out != path) {
        size_t n = strlen(path);
        if (n >= outSize) {
            if (outSize > 0) out[0] = 0;
            return out;
        }
        memcpy(out, path, n + 1);
        target = out;
    }
    for (char* p = path; *p != 0; p = NextChar(p))
        if (*p == '/') target[p - path] = '\\';
    return target;
}

// The wide name decides when it is non-empty; otherwise the narrow one does, and a null narrow
// name has no wildcards.
bool HasWildcardChars(const char* name, const WideChar* wideName) {
    if (wideName != nullptr && wideName[0] != 0) {
        static const WideChar kWild[] = {'*', '?', 0};
        return WideFindAnyOf(wideName, kWild) != nullptr;
    }
    return name != nullptr && strpbrk(name, "*?") != nullptr;
}

// False for a leading separator, any ':', or a component made only of dots and spaces other than
// ".": "a\..\b" and "a\. .\b" fail, while "a\.\b" passes.
bool StaysInFolder(const char* path) {
    if (IsSeparator((uint8_t)path[0])) return false;
    const char* component = path;
    bool dotsOnly = true;
    for (const char* p = path;; p = NextChar(p)) {
        if (*p == ':') return false;
        if (*p == 0 || IsSeparator((uint8_t)*p)) {
            size_t length = (size_t)(p - component);
            // An empty component, as in "a\\b", passes.
            if (dotsOnly && length > 0 && !(length == 1 && *component == '.')) return false;
            if (*p == 0) return true;
            component = p + 1;
            dotsOnly = true;
        } else if (*p != '.' && *p != ' ') {
            dotsOnly = false;
        }
    }
}

// Gives each character as an unsigned code, so narrow bytes above 0x7F compare as 128..255, not as
// negatives.
static inline unsigned Unit(char c) { return (uint8_t)c; }
static inline unsigned Unit(WideChar c) { return c; }

template <class C>
static const C* FindUnit(const C* s, unsigned unit) {
    for (; *s != 0; s++)
        if (Unit(*s) == unit) return s;
    return nullptr;
}

// The start of the safe part of an archived name, narrow or wide.
template <class C>
static const C* SafeStart(const C* name) {
    // Everything up to the last "\..\" (either separator) goes.
    const C* start = name;
    // Either separator counts on each side: "x/..\y\../z" keeps "z".
    for (const C* p = name; *p != 0; p++)
        if (IsSeparator(Unit(p[0])) && p[1] == '.' && p[2] == '.' && IsSeparator(Unit(p[3]))) start = p + 4;

    // Then drives, network prefixes, leading separators and dot runs before a
    // separator, as often as they follow each other ("C:C:\", "\\s\h\C:..\").
    while (*start != 0) {
        const C* p = start;
        // A drive is any character followed by ':'.
        if (p[1] == ':') p += 2;
        // A UNC prefix is dropped only when both the server's and the share's backslashes are
        // present.
        if (p[0] == '\\' && p[1] == '\\') {
            const C* server = FindUnit(p + 2, '\\');
            const C* share = server != nullptr ? FindUnit(server + 1, '\\') : nullptr;
            if (share != nullptr) p = share + 1;
        }
        const C* s = p;
        // Separators and dots are consumed together, and s ends just after the last separator:
        // ".\..\a" loses ".\..\", while ".a" keeps its dot.
        for (const C* q = p;; q++) {
            if (IsSeparator(Unit(*q)))
                s = q + 1;
            else if (*q != '.')
                break;
        }
        // The loop stops after a pass that removes nothing.
        if (s == start) break;
        start = s;
    }
    // A bare or trailing parent reference ("..", "x\\..") names the folder above
    // the destination or the destination itself, and so does a bare ".".
    for (const C* p = start; *p != 0; p++)
        if (IsSeparator(Unit(p[0])) && p[1] == '.' && p[2] == '.' && p[3] == 0) start = p + 3;
    // Both cases leave an empty path: "a\..", ".." and "." each give "".
    if (start[0] == '.' && (start[1] == 0 || (start[1] == '.' && start[2] == 0))) start += start[1] == 0 ? 1 : 2;
    return start;
}

// Compared without case over ASCII characters only; COMn and LPTn are tested separately below.
static const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};

template <class C>
static bool MatchesDevice(const C* stem, size_t length) {
    for (const char* device : kDeviceNames) {
        size_t n = strlen(device);
        if (n != length) continue;
        size_t i = 0;
        while (i < n && Unit(stem[i]) < 0x80 && UpperAnsiChar((uint8_t)stem[i]) == (uint8_t)device[i]) i++;
        if (i == n) return true;
    }
    // COM and LPT names need exactly four characters, so "COM10" is not a device here.
    if (length != 4) return false;
    char prefix[4] = {0};
    for (int i = 0; i < 3; i++) {
        if (Unit(stem[i]) >= 0x80) return false;
        prefix[i] = (char)UpperAnsiChar((uint8_t)stem[i]);
    }
    if (strcmp(prefix, "COM") != 0 && strcmp(prefix, "LPT") != 0) return false;
    // The superscripts count in wide names, and in narrow ones only outside a multi-byte code
    // page.
    unsigned last = Unit(stem[3]);
    // Digits and the superscripts 1, 2 and 3 (Latin-1 positions, also in UTF-16).
    bool superscript = (last == 0xB9 || last == 0xB2 || last == 0xB3) && (sizeof(C) == 2 || !IsMultiByteCodePage());
    return (last >= '0' && last <= '9') || superscript;
}

// A component names a device when the text before its first '.', without
// trailing spaces, is a device name.
template <class C>
static size_t DeviceStemLength(const C* component, size_t length) {
    // The stem stops at the first '.' and loses trailing spaces: "CON .txt" gives 3.
    size_t stem = 0;
    while (stem < length && component[stem] != '.') stem++;
    while (stem > 0 && component[stem - 1] == ' ') stem--;
    return stem;
}

bool IsDeviceName(const char* component, size_t length) {
    size_t stem = DeviceStemLength(component, length);
    return stem > 0 && MatchesDevice(component, stem);
}

bool IsDeviceNameW(const WideChar* component, size_t length) {
    size_t stem = DeviceStemLength(component, length);
    return stem > 0 && MatchesDevice(component, stem);
}

static inline const char* Step(const char* p) { return NextChar(p); }
static inline const WideChar* Step(const WideChar* p) { return p + 1; }

template <class C>
static inline void Put(C* out, size_t* at, C c) {
    // Units past 1023 are dropped without notice, which keeps room for the terminator.
    if (*at < 1023) out[(*at)++] = c;
}

// Copies a relative path to out (1024 units, cut at 1023) made fit for the file
// system, component by component. A ':' becomes '_': it could only name an
// alternate stream. A component of only dots and spaces (other than "." and "..")
// cannot be created on Windows and may be trimmed into "..": it is spelt with
// '_'. Trailing dots and spaces elsewhere are dropped by Windows, so a folder
// "dir." would be made as "dir" and its files, sent to "dir.", lost: they become
// '_' too. A device name gets '_' after its stem, so COM1 and COM2 stay two names.
template <class C>
static void NeutralizeComponents(const C* path, C* out) {
    size_t at = 0;
    const C* component = path;
    for (const C* p = path;; p = Step(p)) {
        if (*p != 0 && !IsSeparator(Unit(*p))) continue;
        size_t length = (size_t)(p - component);
        size_t kept = length;
        while (kept > 0 && (component[kept - 1] == '.' || component[kept - 1] == ' ')) kept--;
        // Empty components and exactly "." or ".." keep every unit. So "dir." becomes "dir_",
        // "..." becomes "___" and " " becomes "_".
        if (kept == 0 && length <= 2 && (length == 0 || (component[0] == '.' && component[length - 1] == '.')))
            kept = length;
        size_t stem = DeviceStemLength(component, length);
        // stem is (size_t)-1 when there is no device; otherwise '_' goes in at the stem's end, so
        // "COM1.txt" becomes "COM1_.txt" and "nul" becomes "nul_".
        if (stem == 0 || !MatchesDevice(component, stem)) stem = (size_t)-1;
        for (size_t i = 0; i <= length; i++) {
            if (i == stem) Put(out, &at, (C)'_');
            if (i == length) break;
            C c = component[i];
            Put(out, &at, i >= kept || Unit(c) == ':' ? (C)'_' : c);
        }
        if (*p == 0) break;
        Put(out, &at, *p);
        component = p + 1;
    }
    out[at] = 0;
}

const char* SafeRelativePath(const char* name, char* out) {
    const char* start = SafeStart(name);
    if (out != nullptr) {
        char copy[1024];
        // Building in a separate buffer lets out be the same buffer as name.
        NeutralizeComponents(start, copy);
        memcpy(out, copy, strlen(copy) + 1);
    }
    // The returned pointer points into name and is not neutralized.
    return start;
}

const WideChar* SafeRelativePathW(const WideChar* name, WideChar* out) {
    const WideChar* start = SafeStart(name);
    if (out != nullptr) {
        WideChar copy[1024];
        NeutralizeComponents(start, copy);
        memcpy(out, copy, (WideLength(copy) + 1) * sizeof(WideChar));
    }
    return start;
}

// Reads the digits after the last ';' (0 when there are none), and with cut ends the name at that
// ';': "A.TXT;12" returns 12 and leaves "A.TXT".
uint32_t TakeVersionSuffix(char* name, WideChar* wideName, bool cut) {
    uint32_t number = 0;
    char* semicolon = IsMultiByteCodePage() ? (char*)FindLastCharMb(name, ';') : strrchr(name, ';');
    if (semicolon != nullptr) {
        for (const char* d = semicolon + 1; *d >= '0' && *d <= '9'; d++) number = number * 10 + (uint32_t)(*d - '0');
        if (cut) *semicolon = 0;
    }
    if (wideName != nullptr) {
        WideChar* wideSemicolon = (WideChar*)WideFindLast(wideName, ';');
        if (wideSemicolon != nullptr) {
            // The wide name's number is used only when the narrow one gave 0.
            if (number == 0) number = WideDecimalValue(wideSemicolon + 1);
            if (cut) *wideSemicolon = 0;
        }
    }
    return number;
}
