// Whole files as strings, for tests that write an archive and read back what an
// extraction made of it.
#pragma once
#include <stddef.h>

#include <string>

// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Creates or replaces the file with the size bytes at data.
void WriteWholeFile(const std::string& path, const void* data, size_t size);
