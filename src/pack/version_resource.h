// The version information Explorer and SmartScreen show for a program: a fixed
// part with the numeric versions and one table of texts (US English, Unicode).
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

// The names a version text may have, in the order they are stored.
extern const char* const kVersionTextNames[7];
bool IsVersionTextName(const std::string& name);

// "1.2.3.4", "2.1", "3.0 beta": up to four numbers of 0 to 65535 from the start of
// the text, the rest zero; false when it does not start with a number.
bool ParseVersionNumbers(const std::string& text, uint16_t numbers[4]);

// texts: name and UTF-8 value pairs. The numeric versions come from FileVersion and
// ProductVersion.
std::vector<uint8_t> BuildVersionResource(const std::vector<std::pair<std::string, std::string>>& texts);
