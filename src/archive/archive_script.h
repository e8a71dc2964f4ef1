// The installer script: the comment of the archive attached to the module.
#pragma once
#include <stdint.h>

// Opens modulePath as an archive and hands back a heap copy of its comment,
// zero-terminated. *text and *length are written only when a comment was read
// (on a failed allocation *length becomes 0 and *text stays null). Failures to
// open are reported to the pane.
void LoadArchiveScript(const char* modulePath, char** text, int32_t* length);
