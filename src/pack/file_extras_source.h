// What kez a reads beside a file's data when asked: its security descriptor and
// its named data streams. They exist on Windows; the posix backend has none to give.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/text_encoding.h"

// Whether this system has them to read.
bool CanReadFileExtras();

struct NamedStream {
    std::vector<WideChar> name;  // ":NAME:$DATA", without a terminator
    uint64_t size;
};

// path: the file's UTF-16 name with its terminator. False with the system's reason.
bool ReadSecurityDescriptor(const std::vector<WideChar>& path, std::vector<uint8_t>& out, std::string& error);
// Every named data stream; a file system without streams simply has none.
bool ListNamedStreams(const std::vector<WideChar>& path, std::vector<NamedStream>& out, std::string& error);
// The name that opens one stream of the file.
std::vector<WideChar> StreamPath(const std::vector<WideChar>& file, const NamedStream& stream);

// An open stream of a file, read in chunks.
class StreamReader {
public:
    StreamReader();
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    bool Open(const std::vector<WideChar>& path, std::string& error);
    // Bytes read, 0 at the end, -1 on failure.
    long Read(uint8_t* buffer, uint32_t size);

private:
    void* handle_;
};
