/*
 * Implements the parts of TimeFields shared by every platform: a year of 0 marks an empty record,
 * MS-DOS date-times are packed and unpacked by bit fields, and records are compared through the
 * backend's TimeToFileTime.
 */
#include "platform/time_fields.h"

// Only the year is cleared, because a year of 0 by itself marks the record as holding no time.
void ClearTime(TimeFields* t) { t->year = 0; }

void TimeFromDos(TimeFields* t, uint32_t dosTime) {
    // DOS stores seconds halved, so a field value of 29 gives 58 and an odd second is lost on the
    // way back.
    t->second = (dosTime & 0x1F) * 2;
    t->minute = (int32_t)((dosTime >> 5) & 0x3F);
    t->hour = (int32_t)((dosTime >> 11) & 0x1F);
    t->day = (int32_t)((dosTime >> 16) & 0x1F);
    t->month = (dosTime >> 21) & 0x0F;
    t->year = (int32_t)(dosTime >> 25) + 1980;
    t->subsecond = 0;
}

uint32_t TimeToDos(const TimeFields* t) {
    return (t->second >> 1) | ((uint32_t)t->minute << 5) | ((uint32_t)t->hour << 11) | ((uint32_t)t->day << 16) |
           (t->month << 21) | ((uint32_t)(t->year - 1980) << 25);
}

uint64_t TimeToFileTime64(const TimeFields* t) {
    if (t->year == 0) return 0;
    FileTimeValue utc;
    TimeToFileTime(t, &utc);
    return FileTimeToU64(utc);
}

bool TimeNotOlder(const TimeFields* a, const TimeFields* b) {
    if (a->year == b->year && a->month == b->month && a->day == b->day && a->hour == b->hour &&
        a->minute == b->minute && a->second == b->second && a->subsecond == b->subsecond)
        return true;
    // Records whose fields differ are compared as UTC ticks; a record with year 0, or one that
    // TimeToFileTime rejects, counts as 0.
    return (int64_t)TimeToFileTime64(a) > (int64_t)TimeToFileTime64(b);
}

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
