#include "archive/volume_names.h"

#include <string.h>

#include "platform/code_page_text.h"
#include "platform/path_names.h"
#include "platform/text_encoding.h"

namespace {

const size_t kNameBuffer = 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first '.' of the file-name part, stepping over double-byte characters.
const char* FirstDotOfName(const char* name) {
    for (const char* p = NamePart(name); *p != 0; p = NextChar(p))
        if (*p == '.') return p;
    return nullptr;
}

// Inserts c at position at of name; false when it would not fit.
bool InsertChar(char* name, char* at, char c) {
    size_t length = strlen(name);
    if (length + 1 >= kNameBuffer) return false;
    memmove(at + 1, at, strlen(at) + 1);
    *at = c;
    return true;
}

// Position of the last digit of the volume number in name.
char* FindVolumeNumber(char* name) {
    if (*name == 0) return name;
    char* p = name + strlen(name) - 1;
    while (p > name && !IsDigit(*p)) p--;
    char* q = p;
    while (q > name && IsDigit(*q)) q--;
    // A second number in the same dot-separated part, after the name's first dot,
    // is the volume number ("name.part3of9" counts the 3).
    const char* firstDot = FirstDotOfName(name);
    while (q > name && *q != '.') {
        if (IsDigit(*q)) {
            if (firstDot != nullptr && q > firstDot) p = q;
            break;
        }
        q--;
    }
    return p;
}

}  // namespace

bool StepVolumeName(char* name, bool olderScheme) {
    char work[kNameBuffer];
    strncpy(work, name, kNameBuffer - 1);
    work[kNameBuffer - 1] = 0;

    char* dot = ExtensionPart(work);
    if (dot == nullptr) {
        if (strlen(work) + 4 >= kNameBuffer) return false;
        strcat(work, ".kez");
        dot = ExtensionPart(work);
    } else if (dot[1] == 0 || CompareNoCase(dot + 1, "exe") == 0 || CompareNoCase(dot + 1, "sfx") == 0) {
        if ((size_t)(dot - work) + 4 >= kNameBuffer) return false;
        strcpy(dot + 1, "kez");
    }

    if (!olderScheme) {
        char* p = FindVolumeNumber(work);
        char* nameStart = NamePart(work);
        if (p < nameStart || !IsDigit(*p)) return false;
        for (;;) {
            if (*p != '9') {
                (*p)++;
                break;
            }
            *p = '0';
            if (p == nameStart || !IsDigit(p[-1])) {
                if (!InsertChar(work, p, '1')) return false;
                break;
            }
            p--;
        }
    } else {
        size_t extLength = strlen(dot + 1);
        if (extLength < 3 || !IsDigit(dot[2]) || !IsDigit(dot[3])) {
            // Short extensions are filled out: "x.a" -> "x.a00".
            if ((size_t)(dot - work) + 4 >= kNameBuffer) return false;
            if (extLength == 0) dot[1] = 'k';
            dot[2] = '0';
            dot[3] = '0';
            if (extLength < 3) dot[4] = 0;
        } else {
            char* p = dot + 3;
            while (p > dot + 1 && *p == '9') {
                *p = '0';
                p--;
            }
            if (p == dot + 1)
                *p = *p == '9' ? 'A' : (char)(*p + 1);
            else
                (*p)++;
        }
    }
    strcpy(name, work);
    return true;
}
