// kez a's list of what to store: the files and folders named on the command line,
// folders with everything in them (sorted, so that the same tree gives the same
// archive), each with the name it gets in the archive. What cannot be stored is
// named in a warning and left out (code 1).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/dir_scan.h"
#include "platform/text_encoding.h"
#include "platform/time_fields.h"

// What the run keeps of a found file until it is stored: its names at their own
// length (a FoundFile holds three 1 KiB buffers, 4 KiB a file, 400 MiB for 100,000).
struct KeptFile {
    KeptFile() = default;
    explicit KeptFile(const FoundFile& found)
        : name(found.name),
          size(found.size),
          attributes(found.attributes),
          isDirectory(found.isDirectory),
          modificationTime(found.modificationTime) {
        if (found.wideName[0] != 0) wideName.assign(found.wideName, found.wideName + WideLength(found.wideName) + 1);
    }
    std::string name;
    std::vector<WideChar> wideName;  // with its terminator; empty when there is none
    uint64_t size = 0;
    uint32_t attributes = 0;
    bool isDirectory = false;
    TimeFields modificationTime = {};
};

// One thing to store: where it is on disk and the name it gets in the archive.
struct InputItem {
    KeptFile found;
    std::string archiveName;  // UTF-8, '\' between components
};

class FileCollector {
public:
    // skipPaths: files never added (the archive being written, under its own and its
    // temporary name).
    explicit FileCollector(const std::vector<std::string>& skipPaths);

    // False when the argument names nothing (reported). excludeBase: -ep1.
    bool AddArgument(const std::string& arg, bool excludeBase);
    std::vector<InputItem>& Items() { return items_; }

private:
    void Add(const FoundFile& found, const std::string& name);
    bool Enterable(const std::string& path);
    bool NameStorable(const char* path, const char* name);
    bool Storable(const FoundFile& found);
    void Scan(const std::string& folder, const std::string& prefix, int depth);

    std::vector<std::string> skip_;  // full paths
    std::vector<InputItem> items_;
};

// The absolute path of a name.
std::string FullPath(const std::string& path);
