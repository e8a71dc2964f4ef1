/*
 * Reads and writes whole files through binary standard streams, so bytes pass through unchanged on
 * every platform.
 */
#include "support/file_contents.h"

#include <fstream>
#include <sstream>

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream(path, std::ios::binary).write((const char*)data, (std::streamsize)size);
}
