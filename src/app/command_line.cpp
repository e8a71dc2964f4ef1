#include "app/command_line.h"

#include <string.h>

#include "base/sfx_session.h"
#include "crypt/secure_wipe.h"

namespace {

// The silent switch: '/' anywhere or '-' at the start or after a space, then 's' or
// 'S', then a space or the end. Characters inside quotes never form a switch.
bool HasSilentSwitch(const char* tail) {
    int quotes = 0;
    for (const char* p = tail; *p != 0; p++) {
        if (*p == '"') {
            quotes++;
            continue;
        }
        if (quotes & 1) continue;
        bool switchChar = *p == '/' || (*p == '-' && (p == tail || p[-1] == ' '));
        if (switchChar && (p[1] == 's' || p[1] == 'S') && (p[2] == 0 || p[2] == ' ')) return true;
    }
    return false;
}

template <class Char>
Char Upper(Char c) {
    return c >= 'a' && c <= 'z' ? (Char)(c - 'a' + 'A') : c;
}

// Length of "/NAME=" when the token at p is that switch (name in capitals), else 0.
template <class Char>
size_t SwitchPrefix(const Char* p, const char* name) {
    if (p[0] != '/') return 0;
    size_t i = 0;
    for (; name[i] != 0; i++)
        if (Upper(p[1 + i]) != (Char)name[i]) return 0;
    return 1 + i;
}

// Where a switch of ours starts in the token at p: the whole token may stand in
// quotes ("/D=C:\Program Files\App"), as shells and Wine write a spaced argument.
template <class Char>
Char* SwitchStart(Char* p) {
    return p[0] == '"' && p[1] == '/' ? p + 1 : p;
}

// End of the token at p: the next space outside quotes, or the end.
template <class Char>
Char* TokenEnd(Char* p) {
    bool quoted = false;
    for (; *p != 0 && (quoted || *p != ' '); p++)
        if (*p == '"') quoted = !quoted;
    return p;
}

// The /D= value: the rest of the line (a folder with spaces needs no quotes)
// without the spaces after it and without its quotes, or without the closing quote
// of a switch written whole in quotes. Moves *value past an opening quote.
template <class Char>
size_t DestinationValue(const Char** value, bool quotedSwitch) {
    const Char* v = *value;
    size_t length = 0;
    while (v[length] != 0) length++;
    while (length > 0 && v[length - 1] == ' ') length--;
    if (quotedSwitch && length > 0 && v[length - 1] == '"') return length - 1;
    if (length >= 2 && v[0] == '"' && v[length - 1] == '"') {
        *value = v + 1;
        return length - 2;
    }
    return length;
}

// Copies [from, to) without its quotes into out (size bytes), cut to fit.
void CopyUnquoted(const char* from, const char* to, char* out, size_t size) {
    size_t n = 0;
    for (; from < to; from++)
        if (*from != '"' && n + 1 < size) out[n++] = *from;
    out[n] = 0;
}

// Takes [start, end) and the space before it out of the tail, wiping what the
// shorter text leaves behind.
void RemoveToken(char* tail, char* start, char* end) {
    if (start > tail && start[-1] == ' ') start--;
    size_t old = strlen(tail);
    memmove(start, end, strlen(end) + 1);
    size_t now = strlen(tail);
    SecureWipe(tail + now, old - now);
}

void TakeOwnSwitches(char* tail) {
    char* p = tail;
    while (*p != 0) {
        if (*p == ' ') {
            p++;
            continue;
        }
        char* end = TokenEnd(p);
        char* start = SwitchStart(p);
        size_t n;
        if ((n = SwitchPrefix(start, "D=")) != 0) {
            const char* value = start + n;
            size_t length = DestinationValue(&value, start != p);
            if (length >= sizeof(g_session.destinationSwitch)) length = sizeof(g_session.destinationSwitch) - 1;
            memcpy(g_session.destinationSwitch, value, length);
            g_session.destinationSwitch[length] = 0;
            RemoveToken(tail, p, p + strlen(p));
            return;
        }
        if ((n = SwitchPrefix(start, "P=")) != 0) {
            CopyUnquoted(start + n, end, g_session.password, sizeof(g_session.password));
        } else if ((n = SwitchPrefix(start, "LOG=")) != 0) {
            CopyUnquoted(start + n, end, g_session.logName, sizeof(g_session.logName));
        } else if (SwitchPrefix(p, "?") != 0 && end == p + 2) {
            g_session.helpSwitch = true;
        } else if ((n = SwitchPrefix(p, "UNINSTALL=")) != 0) {
            g_session.uninstallMode = 2;
            uint32_t number = 0;
            for (const char* d = p + n; (*d >= '0' && *d <= '9') || *d == ','; d++) {
                if (*d == ',') {
                    g_session.uninstallLevels = number;
                    number = 0;
                } else {
                    number = number * 10 + (uint32_t)(*d - '0');
                }
            }
            g_session.uninstallWait = number;
        } else if ((n = SwitchPrefix(p, "UNINSTALL")) != 0 && end == p + n) {
            g_session.uninstallMode = 1;
        } else {
            p = end;
            continue;
        }
        char* before = p > tail && p[-1] == ' ' ? p - 1 : p;
        RemoveToken(tail, p, end);
        p = before;
    }
}

// The wide form of the /D= value, as the system has it, so that a folder named in
// any script arrives whole: the same token walk as TakeOwnSwitches.
void TakeWideDestination(const uint16_t* line) {
    WideChar* out = g_session.destinationSwitchW;
    out[0] = 0;
    const uint16_t* p = line;
    if (*p == '"') {
        while (*++p != 0 && *p != '"') {
        }
        if (*p == 0) return;
    }
    while (*p != 0 && *p != ' ' && *p != '/') p++;
    while (*p != 0) {
        if (*p == ' ') {
            p++;
            continue;
        }
        const uint16_t* start = SwitchStart(p);
        size_t n = SwitchPrefix(start, "D=");
        if (n == 0) {
            p = TokenEnd(p);
            continue;
        }
        const uint16_t* value = start + n;
        size_t length = DestinationValue(&value, start != p);
        if (length > 1023) length = 1023;
        memcpy(out, value, length * sizeof(WideChar));
        out[length] = 0;
        return;
    }
}

template <class Char>
void HideSwitchValue(Char* line) {
    if (line == nullptr) return;
    Char* p = line;
    while (*p != 0) {
        if (*p == ' ') {
            p++;
            continue;
        }
        Char* end = TokenEnd(p);
        Char* start = SwitchStart(p);
        size_t n = SwitchPrefix(start, "P=");
        if (n != 0)
            for (Char* q = start + n; q < end; q++)
                if (*q != '"') *q = '*';
        p = end;
    }
}

}  // namespace

void ParseCommandLine(const char* commandLine) {
    char* tail = g_session.commandTail;
    const size_t tailSize = sizeof(g_session.commandTail);
    tail[0] = 0;
    if (commandLine == nullptr) return;

    const char* p = commandLine;
    if (*p == '"') {
        // A quoted program name: go on from its closing quote. Without one the
        // whole line is the (broken) name, and nothing of it is used.
        p = strchr(p + 1, '"');
        if (p == nullptr) return;
    }
    while (*p != 0 && *p != ' ' && *p != '/') p++;
    if (*p == 0) return;

    size_t length = strlen(p);
    if (length > tailSize - 1) length = tailSize - 1;
    memcpy(tail, p, length);
    tail[length] = 0;

    TakeOwnSwitches(tail);
    if (HasSilentSwitch(tail)) {
        g_session.silentLevel = 1;
        g_session.silentFromCommandLine = true;
    }

    const char* q = tail;
    while (*q == ' ') q++;
    if (*q == 0) tail[0] = 0;
}

void TakeDestinationSwitchW(const uint16_t* commandLine) {
    if (commandLine != nullptr) TakeWideDestination(commandLine);
}

void HidePasswordSwitch(char* commandLine) { HideSwitchValue(commandLine); }
void HidePasswordSwitch(uint16_t* commandLine) { HideSwitchValue(commandLine); }
