/*
 * Gives the file-extras interface its non-Windows behaviour: extras are reported unreadable,
 * descriptors and streams fail to open with a message, no named streams are listed, and a stream's
 * path is the file's own.
 */
#include "pack/file_extras_source.h"

bool CanReadFileExtras() { return false; }

bool ReadSecurityDescriptor(const std::vector<WideChar>&, std::vector<uint8_t>&, std::string& error) {
    error = "security descriptors exist only on Windows";
    return false;
}

bool ListNamedStreams(const std::vector<WideChar>&, std::vector<NamedStream>& out, std::string&) {
    out.clear();
    // Succeeds with an empty list.
    return true;
}

std::vector<WideChar> StreamPath(const std::vector<WideChar>& file, const NamedStream&) { return file; }

StreamReader::StreamReader() : handle_(nullptr) {}

StreamReader::~StreamReader() {}

bool StreamReader::Open(const std::vector<WideChar>&, std::string& error) {
    error = "alternate streams exist only on Windows";
    return false;
}

// Every read reports failure.
long StreamReader::Read(uint8_t*, uint32_t) { return -1; }
