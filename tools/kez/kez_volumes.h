// kez a -v: the finished archive, written under a temporary name, becomes a set
// of volumes.
#pragma once
#include <stdint.h>

#include <string>

#include "kez_options.h"

// Splits the archive at `single` into the volumes of `target`, then deletes it.
// Every volume is written under a temporary name first and renamed only when all
// are complete. checksumOffset (not 0 for an installer): where the first volume's
// header checksum goes. The run's exit code.
int WriteVolumes(const KezOptions& options, const std::string& single, const std::string& target,
                 uint32_t checksumOffset);
