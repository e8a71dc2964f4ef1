#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// The script as the comment stores it: plain 8-bit text when it is ASCII or not
// UTF-8 at all, UTF-16 when it is UTF-8 (the stub turns UTF-16 into its own code
// page) or already UTF-16 with a byte-order mark. When the installer's code page is
// known (from -lang), UTF-8 and UTF-16 are converted to it here instead, so that a
// character it lacks is an error now, by line and column, and not a '?' on the
// user's screen. False after reporting such a character.
bool CommentBytes(const std::string& fileName, const std::vector<uint8_t>& text, int codePage,
                  std::vector<uint8_t>& out, bool* utf16);
