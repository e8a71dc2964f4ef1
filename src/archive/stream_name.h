// Where a stored alternate stream is written: the file's name followed by the
// stream name from the archive. The stream name comes from outside and must stay a
// name, never a path: anything else is refused and nothing is written.
#pragma once
#include <stddef.h>

#include "platform/text_encoding.h"

// Room for a stream path and its terminator. A longer path is refused; so is one
// the file object would have to cut (it keeps 1023 units), since a cut path could
// name the file itself or another stream.
const size_t kStreamPathUnits = 1026;
const size_t kStreamPathMaxLength = 1023;

// ":NAME" or ":NAME:$DATA": NAME not empty, without '\', '/', ':' or a control
// character, and not made of dots and spaces only (the system strips those from
// the end of a name, which would leave the file's own data).
bool IsSafeStreamName(const WideChar* units, size_t count);

enum StreamPathResult {
    kStreamPathMade,
    kStreamPathTooLong,
    kStreamNameRefused,
};

// out (kStreamPathUnits) receives the file name, with ".\" in front of a
// one-character name so that it is not read as a drive, followed by the stream
// name. Only kStreamPathMade leaves a path in out.
StreamPathResult MakeStreamPath(const WideChar* fileName, const WideChar* units, size_t count, WideChar* out);
