// The installer script: the comment of the archive attached to the module.
#pragma once
#include <stdint.h>

#include "platform/text_encoding.h"

// Tries of a password typed for encrypted headers.
const int kPasswordTries = 3;

// Opens modulePath as an archive and hands back a heap copy of its comment,
// zero-terminated. *text and *length are written only when a comment was read
// (on a failed allocation *length becomes 0 and *text stays null). Failures to
// open are reported to the pane. Encrypted headers that do not open with the
// password typed are asked for again, kPasswordTries times in all, unless the
// run was started with the silent switch. False when no archive could be opened
// (its headers read): there is nothing to install.
bool LoadArchiveScript(const char* modulePath, const WideChar* modulePathW, char** text, int32_t* length);
