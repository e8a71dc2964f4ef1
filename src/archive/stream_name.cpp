/*
 * IsSafeStreamName judges the stream name alone; MakeStreamPath refuses an empty file name,
 * applies the length limits around that test and only then joins the file name and stream name
 * into out.
 */
#include "archive/stream_name.h"

#include <string.h>

namespace {

bool IsDataType(const WideChar* units, size_t count) {
    static const char kType[] = "$DATA";
    // Only exactly five units match, compared without case for ASCII letters, so ":s:$data" passes
    // and ":s:$DATA2" does not.
    if (count != sizeof(kType) - 1) return false;
    for (size_t i = 0; i < count; i++) {
        WideChar c = units[i];
        if (c >= 'a' && c <= 'z') c = (WideChar)(c - 'a' + 'A');
        if (c != (WideChar)kType[i]) return false;
    }
    return true;
}

}  // namespace

bool IsSafeStreamName(const WideChar* units, size_t count) {
    if (count < 2 || units[0] != ':') return false;
    size_t end = 1;
    while (end < count && units[end] != ':') end++;
    if (end < count && !IsDataType(units + end + 1, count - end - 1)) return false;
    size_t length = end - 1;
    if (length == 0) return false;
    bool onlyDotsAndSpaces = true;
    for (size_t i = 1; i < end; i++) {
        WideChar c = units[i];
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/') return false;
        if (c != '.' && c != ' ') onlyDotsAndSpaces = false;
    }
    return !onlyDotsAndSpaces;
}

StreamPathResult MakeStreamPath(const WideChar* fileName, const WideChar* units, size_t count, WideChar* out) {
    out[0] = 0;
    size_t nameLength = WideLength(fileName);
    // Without a file name the stream would go onto the current folder.
    if (nameLength == 0) return kStreamNameRefused;
    // A one-unit name such as "C" gets ".\" in front, so "C" with ":s" becomes ".\C:s", five
    // units, not a drive path.
    size_t prefix = nameLength == 1 ? 2 : 0;
    // The limit comes before the name test: a path that long is refused whatever
    // the name holds.
    if (prefix + nameLength + count >= kStreamPathUnits) return kStreamPathTooLong;
    if (!IsSafeStreamName(units, count)) return kStreamNameRefused;
    if (prefix + nameLength + count > kStreamPathMaxLength) return kStreamPathTooLong;
    WideChar* p = out;
    if (prefix != 0) {
        *p++ = '.';
        *p++ = '\\';
    }
    memcpy(p, fileName, nameLength * sizeof(WideChar));
    p += nameLength;
    memcpy(p, units, count * sizeof(WideChar));
    p[count] = 0;
    return kStreamPathMade;
}
