// What the console front of kez knows of the run beyond the user-interface seam:
// the command, the entry notice held back until it is known whether the entry is
// written, tested or skipped, and how many entries were skipped.
#pragma once
#include <stdint.h>

#include <string>

class UnpackIo;

// 'X' extracts, 'T' tests (entry notices say "Testing").
void SetConsoleCommand(char command);
// -q: ordinary lines and the progress line are left out; warnings and errors stay.
void SetConsoleQuiet(bool quiet);
// Prints the entry notice held back, if any.
void FlushEntryNotice();
// Entries left out because a file of that name exists and was kept.
uint32_t SkippedCount();
// A name as the platform writes paths ('/' between folders on Linux), with every
// name given to ShowNameAs replaced by the name it stands for.
std::string ShownName(const char* name);
// A file kez writes under a temporary name is named in every message by the name
// the user asked for.
void ShowNameAs(const std::string& written, const std::string& shown);
// The progress line of x and t shows the speed in the bytes this stream unpacks
// (null: in the bytes the progress calls count, as for a).
void CountUnpackedBytesOf(const UnpackIo* io);
// The system's text for an error code (errno, GetLastError).
std::string SystemReason(uint32_t code);
