// The one time record of the system: a broken-down local time with a 100 ns
// sub-second field, and its conversions to MS-DOS date-times and to FILETIMEs.
#pragma once
#include <stdint.h>

struct TimeFields {
    int32_t year;  // 0: the record holds no time
    uint32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    uint32_t second;
    int32_t subsecond;  // 100 ns units, 0..9,999,999
};

// A UTC time in 100 ns units since 1601-01-01, laid out like the Win32 FILETIME.
struct FileTimeValue {
    uint32_t low;
    uint32_t high;
};

inline uint64_t FileTimeToU64(const FileTimeValue& t) { return ((uint64_t)t.high << 32) | t.low; }
inline FileTimeValue U64ToFileTime(uint64_t v) { return FileTimeValue{(uint32_t)v, (uint32_t)(v >> 32)}; }

void ClearTime(TimeFields* t);
// bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month,
// 25-31 years since 1980. No range check either way.
void TimeFromDos(TimeFields* t, uint32_t dosTime);
uint32_t TimeToDos(const TimeFields* t);
// Conversions through the local time zone (the backends).
// The clock's local time now (to the second; subsecond 0).
void CurrentLocalTime(TimeFields* t);
void TimeFromFileTime(TimeFields* t, const FileTimeValue* utc);
// False (and a zero result) when the fields make no valid date.
bool TimeToFileTime(const TimeFields* t, FileTimeValue* utc);
// 0 when the record holds no time.
uint64_t TimeToFileTime64(const TimeFields* t);
// a is later than b or equal to it.
bool TimeNotOlder(const TimeFields* a, const TimeFields* b);
bool IsLeapYear(int32_t year);
