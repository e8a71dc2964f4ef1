// Local-time conversions of TimeFields through the system's time zone (today's
// offset, as FileTimeToLocalFileTime applies it).
#include <windows.h>

#include "platform/time_fields.h"

void TimeFromFileTime(TimeFields* t, const FileTimeValue* utc) {
    FILETIME local;
    SYSTEMTIME st;
    // The offset applied is the one in force now, so a summer file time read in winter comes out
    // an hour off.
    FileTimeToLocalFileTime((const FILETIME*)utc, &local);
    FileTimeToSystemTime(&local, &st);
    t->year = st.wYear;
    t->month = st.wMonth;
    t->day = st.wDay;
    t->hour = st.wHour;
    t->minute = st.wMinute;
    t->second = st.wSecond;
    // What lies below the second: the local time minus itself cut to the second.
    st.wMilliseconds = 0;
    FILETIME truncated;
    SystemTimeToFileTime(&st, &truncated);
    // Unsigned subtraction of the low halves is right even when the low half wrapped between the
    // two, since the true difference is below 10,000,000 hundred-nanosecond units.
    t->subsecond = (int32_t)(local.dwLowDateTime - truncated.dwLowDateTime);
}

// utc is zeroed first, so a failed conversion leaves it at zero rather than at garbage.
bool TimeToFileTime(const TimeFields* t, FileTimeValue* utc) {
    *utc = FileTimeValue{0, 0};
    SYSTEMTIME st;
    st.wYear = (WORD)t->year;
    st.wMonth = (WORD)t->month;
    st.wDayOfWeek = 0;
    st.wDay = (WORD)t->day;
    st.wHour = (WORD)t->hour;
    st.wMinute = (WORD)t->minute;
    st.wSecond = (WORD)t->second;
    st.wMilliseconds = 0;
    FILETIME local;
    // SystemTimeToFileTime rejects fields out of range, such as month 13 or day 0, and then false
    // is returned.
    if (!SystemTimeToFileTime(&st, &local)) return false;
    // subsecond is in 100-nanosecond units and may be negative: it is sign-extended before the
    // addition.
    uint64_t value = (((uint64_t)local.dwHighDateTime << 32) | local.dwLowDateTime) + (uint64_t)(int64_t)t->subsecond;
    local.dwLowDateTime = (DWORD)value;
    local.dwHighDateTime = (DWORD)(value >> 32);
    return LocalFileTimeToFileTime(&local, (FILETIME*)utc) != 0;
}

void CurrentLocalTime(TimeFields* t) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    TimeFromFileTime(t, (const FileTimeValue*)&now);
    // A current time carries no fraction below the second.
    t->subsecond = 0;
}
