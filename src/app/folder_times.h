// Times of the folders an extraction made, set once their content is written: a
// file made in a folder changes the folder's time, so a time set when the folder
// is made would not last.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/wide_char.h"
#include "platform/time_fields.h"

class FolderTimes {
public:
    // Bounds the memory of a run with very many folders; past it a folder's time is
    // set at once, as it would not last anyway.
    static const size_t kLimit = 4u << 20;

    FolderTimes() : buffer_(nullptr), used_(0) {}
    ~FolderTimes();
    FolderTimes(const FolderTimes&) = delete;
    FolderTimes& operator=(const FolderTimes&) = delete;

    // Keeps the folder's name pair (wide may be null) and time for apply(); false
    // when there is no room.
    bool keep(const char* name, const WideChar* wide, const TimeFields& time);
    // Sets every kept time, then forgets them.
    void apply();

private:
    uint8_t* buffer_;
    size_t used_;
};
