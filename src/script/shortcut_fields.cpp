/*
 * Turns the text fields of a Shortcut command into what the shell needs: a special-folder id from
 * the kind letter, a target and arguments split out of the source, and the full names of the
 * link's folder and file. The two link builders are used one after the other, since
 * ShortcutLinkFolder's result is the prefix ShortcutLinkFile starts from. Both write into a
 * caller's fixed buffer and return false rather than cut a path.
 */
#include "script/shortcut_fields.h"

#include <string.h>

#include "platform/code_page_text.h"
#include "platform/path_names.h"
#include "script/bounded_text.h"

int ShortcutKindIndex(const char* kind) {
    // Trace: "pa" gives letter P, i 0 and allUsers, so 4; "X" matches none and i stops at 3, the
    // desktop; "XA" gives 7.
    int letter = UpperAnsiChar((unsigned char)kind[0]), i = 0;
    while (i < 3 && "PST"[i] != letter) i++;
    // A kind and A: the same folder of all users (older installers read the kind alone).
    bool allUsers = kind[0] != 0 && (kind[1] == 'A' || kind[1] == 'a') && kind[2] == 0;
    return allUsers ? i + 4 : i;
}

int ShortcutFolderId(const char* kind) {
    // CSIDL_PROGRAMS, _STARTMENU, _STARTUP, _DESKTOPDIRECTORY, then the same of all
    // users (CSIDL_COMMON_...).
    static const unsigned char kIds[8] = {2, 11, 7, 16, 23, 22, 24, 25};
    // The index is always 0 to 7, so it stays inside the table; "PA" gives kIds[4], 23.
    return kIds[ShortcutKindIndex(kind)];
}

void SplitShortcutSource(const char* source, FileExistsFn exists, char* target, char* arguments) {
    arguments[0] = 0;
    if (source[0] == '"') {
        const char* closing = FindCharMb(source + 1, '"');
        if (closing == nullptr) {
            CopyCut(target, kShortcutFieldSize, source + 1);
            return;
        }
        size_t n = (size_t)(closing - (source + 1));
        if (n > kShortcutFieldSize - 1) n = kShortcutFieldSize - 1;
        memcpy(target, source + 1, n);
        target[n] = 0;
        // The arguments are everything after the closing quote, leading spaces included; with no
        // closing quote the whole rest is the target and there are no arguments.
        CopyCut(arguments, kShortcutFieldSize, closing + 1);
        return;
    }
    CopyCut(target, kShortcutFieldSize, source);
    if (exists(target)) return;

    const char* cut = nullptr;
    char prefix[kShortcutFieldSize];
    // Every space or slash is tried and the last prefix that exists wins, so "C:\My Tools\app.exe
    // -x" takes "C:\My Tools\app.exe" when it exists, even if "C:\My" does too; a prefix longer
    // than the buffer ends the search.
    for (const char* p = source; *p != 0; p = NextChar(p)) {
        if (*p != ' ' && *p != '/') continue;
        size_t n = (size_t)(p - source);
        if (n > kShortcutFieldSize - 1) break;
        memcpy(prefix, source, n);
        prefix[n] = 0;
        if (exists(prefix)) cut = p;
    }
    if (cut == nullptr) return;
    // target still holds the whole source and cut lies within its first 4095 bytes, so this cuts
    // it to the prefix that existed.
    target[cut - source] = 0;
    const char* rest = cut;
    // Spaces after the target are dropped, but a slash that ended it stays, so "app.exe/s" leaves
    // the arguments "/s".
    if (*rest == ' ')
        while (*rest == ' ') rest++;
    CopyCut(arguments, kShortcutFieldSize, rest);
}

bool ShortcutLinkFolder(const char* specialFolder, const char* folderField, char* out) {
    out[0] = 0;
    // Like the name, the folder stays inside the special folder.
    if (!StaysInFolder(folderField)) return false;
    if (!AppendWhole(out, kLinkPathSize, specialFolder)) return false;
    // Example: "...\Programs" and "Acme" give "...\Programs\Acme\"; an empty folder field leaves
    // the special folder and its backslash alone.
    if (out[0] != 0 && *LastCharStart(out) != '\\' && !AppendWhole(out, kLinkPathSize, "\\")) return false;
    if (folderField[0] != 0 &&
        (!AppendWhole(out, kLinkPathSize, folderField) || !AppendWhole(out, kLinkPathSize, "\\")))
        return false;
    return true;
}

bool ShortcutLinkFile(const char* linkFolder, const char* nameField, const char* source, const char* target,
                      char* out) {
    out[0] = 0;
    // A quoted source cannot name the link with its quote in it: its target does.
    const char* named = nameField[0] != 0 ? nameField : source[0] == '"' ? target : source;
    const char* name = NamePart(named);
    if (!AppendWhole(out, kLinkPathSize, linkFolder) || !AppendWhole(out, kLinkPathSize, name)) return false;
    // The test is on the whole path, so a name that already ends in .lnk gets nothing more.
    if (!ExtensionEquals(out, "lnk") && !AppendWhole(out, kLinkPathSize, ".lnk")) return false;
    return true;
}
