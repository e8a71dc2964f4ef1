// A fresh folder under the system's temporary folder, removed with its contents
// when the test ends; names inside it are written with the native separator.
#pragma once
#include <string>

#ifdef _WIN32
const char kSep = '\\';
#else
const char kSep = '/';
#endif

struct TempFolder {
    TempFolder();
    // A folder of a fixed name, for death tests: on Windows the child process runs
    // the test again and must find the same folder as its parent.
    explicit TempFolder(const std::string& fixedName);
    ~TempFolder();
    std::string operator/(const std::string& name) const { return path + kSep + name; }
    std::string path;
};

bool FileExists(const std::string& name);
