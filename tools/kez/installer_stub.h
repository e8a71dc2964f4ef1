// kez a -sfx: the copy of the stub an installer starts with, carrying the
// packager's icon, picture, version texts and execution level, and the header
// checksum of the finished installer.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "kez_options.h"

// Sets the resources in stub (the copy read from the stub file). script is the
// installer script as given (may be empty). False after reporting the error.
bool PrepareInstallerStub(const KezOptions& options, const std::vector<uint8_t>& script, std::vector<uint8_t>& stub);

// Writes the header checksum over the whole file at path (stub and archive).
bool SealInstallerChecksum(const std::string& path, uint32_t checksumOffset);
