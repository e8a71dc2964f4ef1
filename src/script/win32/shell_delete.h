// Deleting a folder with everything in it through the shell, silently.
#pragma once
#include "platform/text_encoding.h"

// name: a full path of at most 1023 characters; wideName may be null or empty.
void DeleteTreeByShell(const char* name, const WideChar* wideName);
