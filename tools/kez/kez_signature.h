// The Authenticode signature of an installer, found through its PE header.
#pragma once
#include <stdint.h>

struct ModuleSignature {
    bool present;
    uint64_t offset;  // file offset of the certificate table
    uint32_t size;
};

// Looks at the PE header of the file at path; present is false for a file that is
// no PE image or carries no certificate table inside the file.
ModuleSignature FindModuleSignature(const char* path);
