// Builds the installer's message block from a translation file: the marker line,
// one "key=\"text\"" line per translation in the installer's code page, the
// direction and scale entries, and a closing zero byte.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "pack/translation_file.h"

// The most the installer reads of a block, marker included.
const size_t kMessageBlockMax = 65536;

// False with a message naming the text at fault: a character the code page cannot
// hold, a control character, a translation longer than the installer's buffer, a
// string whose % conversions differ from the English one's, or a block too large.
bool BuildMessageBlock(const TranslationFile& file, std::vector<uint8_t>& block, std::string& error);
