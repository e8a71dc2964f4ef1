// The text form of the installer script: one command per line, name=value,
// and the comma-separated fields of a value.
#pragma once
#include <stdint.h>

enum : uint32_t {
    kScriptTextSize = 4096,  // name, value and each field: 4095 characters and the terminator
    kScriptFieldCount = 6,
};

struct ScriptLine {
    char name[kScriptTextSize];
    char value[kScriptTextSize];
    bool hasValue;  // the line had an '='
    // A command line that did not fit (over 4095 characters, before or after the
    // environment was expanded): name and value are empty, so it matches nothing.
    bool refused;
    char fields[kScriptFieldCount][kScriptTextSize];
};

// Reads the line at position. With wantValue the first '=' splits name and value
// and the value is expanded with the environment; without it the whole line is the
// name (cut at 4095 characters). Returns the position after the line end, or null
// at the end of the text.
const char* ReadScriptLine(const char* position, bool wantValue, ScriptLine* line);

// Copies the next field of a value into out (kScriptTextSize bytes) and returns
// where the one after it starts; null (and out empty) at the end of the value.
const char* SplitField(const char* position, char* out);
