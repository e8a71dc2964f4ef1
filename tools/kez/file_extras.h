// What kez a stores beside a file's data on Windows when asked: its security
// descriptor and its alternate data streams. Elsewhere there are none to read.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/text_encoding.h"

// The descriptor in self-relative form: owner, group and DACL, and the SACL when
// the system grants the privilege to read it. False with the reason in error.
bool ReadSecurityDescriptor(const std::vector<WideChar>& path, std::vector<uint8_t>& out, std::string& error);

struct NamedStream {
    std::vector<WideChar> name;  // ":NAME:$DATA", without a terminator
    std::vector<uint8_t> data;
};
// Every named data stream of the file or folder. False with the reason in error
// (a file system without streams simply has none).
bool ReadNamedStreams(const std::vector<WideChar>& path, std::vector<NamedStream>& out, std::string& error);

class ArchiveWriter;

struct ExtrasSettings {
    bool security;
    bool streams;
    const char* password;  // with encrypted headers: the sub-blocks are encrypted too
    uint8_t encryptVersion;
};
// Writes the asked-for sub-blocks after the entry just written for the file or
// folder (narrow name, wide name or null). What cannot be read is a warning naming
// the file (exit code 1); false only when the archive could not be written.
bool WriteFileExtras(ArchiveWriter& writer, const char* name, const WideChar* wideName, const ExtrasSettings& settings);
