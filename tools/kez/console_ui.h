// What the console front of kez knows of the run beyond the user-interface seam:
// the command, the entry notice held back until it is known whether the entry is
// written, tested or skipped, and how many entries were skipped.
#pragma once
#include <stdint.h>

#include <string>

// 'X' extracts, 'T' tests (entry notices say "Testing").
void SetConsoleCommand(char command);
// Prints the entry notice held back, if any.
void FlushEntryNotice();
// Entries left out because a file of that name exists and was kept.
uint32_t SkippedCount();
// A name as the platform writes paths ('/' between folders on Linux).
std::string ShownName(const char* name);
// The system's text for an error code (errno, GetLastError).
std::string SystemReason(uint32_t code);
