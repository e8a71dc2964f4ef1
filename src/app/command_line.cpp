#include "app/command_line.h"

#include <string.h>

#include "base/sfx_session.h"

// The silent switch: '/' anywhere or '-' at the start or after a space, then 's' or
// 'S', then a space or the end. Characters inside quotes never form a switch.
static bool HasSilentSwitch(const char* tail) {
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

    if (HasSilentSwitch(tail)) {
        g_session.silentLevel = 1;
        g_session.silentFromCommandLine = true;
    }

    const char* q = tail;
    while (*q == ' ') q++;
    if (*q == 0) tail[0] = 0;
}
