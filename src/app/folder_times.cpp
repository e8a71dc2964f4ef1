#include "app/folder_times.h"

#include <stdlib.h>
#include <string.h>

#include "platform/file_system.h"
#include "platform/text_encoding.h"

// A kept folder: its time, the wide name's length in units (0: none), the wide
// name with its terminator, then the narrow one with its own.
namespace {
struct Head {
    TimeFields time;
    uint32_t wideUnits;
};

size_t Align(size_t n) { return (n + 3) & ~(size_t)3; }
}  // namespace

FolderTimes::~FolderTimes() { free(buffer_); }

bool FolderTimes::keep(const char* name, const WideChar* wide, const TimeFields& time) {
    size_t units = wide != nullptr ? WideLength(wide) + 1 : 0;
    size_t bytes = strlen(name) + 1;
    size_t size = Align(sizeof(Head) + units * sizeof(WideChar) + bytes);
    // Taken whole at the first folder: pages never written cost no memory.
    if (buffer_ == nullptr) buffer_ = (uint8_t*)malloc(kLimit);
    if (buffer_ == nullptr || size > kLimit - used_) return false;
    uint8_t* at = buffer_ + used_;
    Head head = {time, (uint32_t)units};
    memcpy(at, &head, sizeof(head));
    if (units != 0) memcpy(at + sizeof(head), wide, units * sizeof(WideChar));
    memcpy(at + sizeof(head) + units * sizeof(WideChar), name, bytes);
    used_ += size;
    return true;
}

void FolderTimes::apply() {
    for (size_t at = 0; at < used_;) {
        Head head;
        memcpy(&head, buffer_ + at, sizeof(head));
        const WideChar* wide = head.wideUnits != 0 ? (const WideChar*)(buffer_ + at + sizeof(head)) : nullptr;
        const char* name = (const char*)(buffer_ + at + sizeof(head) + head.wideUnits * sizeof(WideChar));
        SetTimesByName(name, &head.time, nullptr, nullptr, wide);
        at += Align(sizeof(head) + head.wideUnits * sizeof(WideChar) + strlen(name) + 1);
    }
    used_ = 0;
}
