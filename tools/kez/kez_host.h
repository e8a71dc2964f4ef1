// What kez needs from the machine it runs on beyond the platform layer: its own
// path, the terminal, and replacing a finished file.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/text_encoding.h"

std::string ExecutablePath();
// Everything up to and including the last separator ("" when there is none).
std::string FolderOf(const std::string& path);
bool StdinIsTerminal();
bool StderrIsTerminal();
// One line from the terminal, without its line end; echo off when hidden. False at
// the end of the input.
bool ReadTerminalLine(std::string& line, bool hidden);
// Moves from over to, replacing to. False on failure.
bool MoveReplacing(const std::string& from, const std::string& to);
// Ctrl+C asks the run to stop (runState), so that unfinished output is removed.
void InstallBreakHandler();
// Threads that pack by default: one per processor, at most 16 (4 in a 32-bit
// process, whose address space holds fewer coders).
int DefaultThreadCount();
// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string WideToUtf8(const WideChar* wide);
// Whether the bytes are well-formed UTF-8 as far as lead and continuation bytes go.
bool IsValidUtf8(const uint8_t* text, size_t size);
// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// A file argument that names a folder is refused with a message (code 6); false then.
bool CheckArchiveArgument(const std::string& path);

// kez a replaces an existing Kez archive, installer or volume, and nothing else: a
// file named by mistake in the archive's place (a forgotten archive name, a stub
// meant for -sfx=, someone's own file named like a volume) is never overwritten.
// Otherwise a message (ending with `hint`, or one on argument order) and code 9;
// false then. A missing file may be written.
bool MayReplace(const std::string& path, const char* hint = nullptr);
