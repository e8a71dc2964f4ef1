// The commands of kez. Each returns the process exit code.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "kez_options.h"

int RunAdd(const KezOptions& options);
int RunList(const KezOptions& options);
int RunExtract(const KezOptions& options);
int RunTest(const KezOptions& options);
int RunKeys(const KezOptions& options);

// Reads a translation file and builds the installer's message block; false after
// reporting what is wrong. codePage: the installer's code page the file names.
bool LoadTranslationBlock(const std::string& path, std::vector<uint8_t>& block, int* codePage);
