// What kez a stores beside a file's data on Windows when asked: its security
// descriptor and its alternate data streams. Elsewhere there are none to read.
#pragma once
#include <stdint.h>

#include "platform/text_encoding.h"

class ArchiveWriter;

struct ExtrasSettings {
    bool security;
    bool streams;
    const char* password;  // with encrypted headers: the sub-blocks are encrypted too
    uint8_t encryptVersion;
};

// Writes the asked-for sub-blocks after the entry just written for the file or
// folder (narrow name, wide name or null). What cannot be read is a warning naming
// the file (exit code 1); false when the archive cannot be finished (reported).
bool WriteFileExtras(ArchiveWriter& writer, const char* name, const WideChar* wideName, const ExtrasSettings& settings);
