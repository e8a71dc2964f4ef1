// The settings of one extraction run. The archive reader keeps one too, for the
// password typed for encrypted headers.
#pragma once
#include <stdint.h>

#include "platform/text_encoding.h"

struct ExtractOptions {
    char command;                 // 'X': extract with the stored folder names
    char mask[1024];              // selection mask, "*" for every entry
    char archiveName[1024];
    char destination[1024];       // empty: relative to the current directory
    WideChar destinationW[1024];
    char password[128];
    bool restoreSecurity;
    // Further masks (kez with several names): an entry any mask selects is taken.
    const char* const* moreMasks;
    int moreMaskCount;

    ExtractOptions() { Reset(); }
    ~ExtractOptions() { Wipe(); }
    ExtractOptions(const ExtractOptions&) = delete;
    ExtractOptions& operator=(const ExtractOptions&) = delete;

    // The defaults of a run: command 'X', mask "*", security restored.
    void Reset();
    // Every byte zero (the password must not outlive the run).
    void Wipe();
    // Whether mask or one of moreMasks selects the entry name.
    bool Selects(const char* name) const;
};
