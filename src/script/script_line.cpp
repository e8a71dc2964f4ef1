#include "script/script_line.h"

#include <string.h>

#include "platform/environment.h"

const char* ReadScriptLine(const char* position, bool wantValue, ScriptLine* line) {
    if (position == nullptr || *position == 0) return nullptr;
    if (wantValue) {
        line->hasValue = false;
        line->refused = false;
    }
    const char* p = position;
    uint32_t used = 0, valueStart = 0;
    bool overflow = false;
    while (*p != 0 && *p != '\n' && *p != '\r') {
        if (wantValue && *p == '=' && !line->hasValue) {
            line->hasValue = true;
            valueStart = used;
        } else if (used < kScriptTextSize - 1) {
            line->name[used++] = *p;
        } else {
            overflow = true;
        }
        p++;
    }
    line->name[used] = 0;
    // LF, CR LF, or a CR alone.
    if (*p == '\r') {
        p++;
        if (*p == '\n') p++;
    } else if (*p == '\n') {
        p++;
    }

    if (!wantValue) return p;
    line->value[0] = 0;
    if (!overflow && (!line->hasValue || ExpandEnvironment(line->name + valueStart, line->value, kScriptTextSize))) {
        if (line->hasValue) line->name[valueStart] = 0;
        return p;
    }
    // Cutting a command, or its expanded value, could change what it deletes or
    // starts; drop it.
    line->refused = true;
    line->hasValue = false;
    line->name[0] = 0;
    return p;
}

const char* SplitField(const char* position, char* out) {
    out[0] = 0;
    if (position == nullptr || *position == 0) return nullptr;
    const char* start = position;
    const char* p = position;
    uint32_t used = 0;
    bool quoted = false;
    // The value is at most 4095 characters, so a field always fits; the bound
    // stays for callers that pass something longer.
    auto put = [&](char c) {
        if (used < kScriptTextSize - 1) out[used++] = c;
    };
    while (*p != 0) {
        char c = *p;
        if (c == '"' && p[1] == '"') {
            if (p == start && (p[2] == ',' || p[2] == 0)) {
                p += 2;  // "" alone: an empty quoted field
                continue;
            }
            put('"');
            p += 2;
            continue;
        }
        if (c == '"') {
            if (quoted) {
                quoted = false;
            } else if (strchr(p + 1, '"') != nullptr) {
                quoted = true;
            } else {
                put('"');
            }
            p++;
            continue;
        }
        if (c == ',' && !quoted) {
            p++;
            while (*p == ' ' || *p == '\t') p++;
            out[used] = 0;
            return p;
        }
        put(c);
        p++;
    }
    out[used] = 0;
    return p;
}
