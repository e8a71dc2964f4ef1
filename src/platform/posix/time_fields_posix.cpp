// Local-time conversions of TimeFields through the C library's time zone rules.
// Unlike Windows, the offset of the date itself is used (not today's), which
// gives the same results wherever no daylight-saving change lies in between.
#include <string.h>
#include <time.h>

#include "platform/posix/posix_time.h"
#include "platform/time_fields.h"

namespace {
// A FILETIME counts 100 ns ticks, so there are 10,000,000 of them per second.
const int64_t kTicksPerSecond = 10000000;
const int64_t kEpochSeconds1601To1970 = 11644473600LL;

// This division rounds toward negative infinity, which keeps the remainder in 0..b-1 for a
// positive b: a = -15, b = 10 gives q = -2, rest 5 instead of C++'s -1 and -5. Because of this,
// tv_nsec is never negative.
int64_t FloorDiv(int64_t a, int64_t b, int64_t* rest) {
    int64_t q = a / b, r = a % b;
    if (r < 0) {
        r += b;
        q--;
    }
    *rest = r;
    return q;
}

// The fields are bounded before mktime sees them: year 1601..30827, month 1..12, day within the
// month (29 for February of a leap year), hour, minute and second in range; subsecond is not
// checked here.
bool ValidFields(const TimeFields* t) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t->year < 1601 || t->year > 30827 || t->month < 1 || t->month > 12) return false;
    int days = kDays[t->month - 1] + (t->month == 2 && IsLeapYear(t->year) ? 1 : 0);
    return t->day >= 1 && t->day <= days && t->hour >= 0 && t->hour < 24 && t->minute >= 0 && t->minute < 60 &&
           t->second < 60;
}
}  // namespace

FileTimeValue FileTimeFromTimespec(const struct timespec& ts) {
    // For example, tv_sec 0 with tv_nsec 250 gives 116444736000000002; the part below 100 ns is
    // dropped.
    int64_t ticks = ((int64_t)ts.tv_sec + kEpochSeconds1601To1970) * kTicksPerSecond + ts.tv_nsec / 100;
    return U64ToFileTime((uint64_t)ticks);
}

struct timespec TimespecFromFileTime(const FileTimeValue& ft) {
    int64_t rest;
    int64_t seconds = FloorDiv((int64_t)FileTimeToU64(ft), kTicksPerSecond, &rest) - kEpochSeconds1601To1970;
    struct timespec ts;
    ts.tv_sec = (time_t)seconds;
    ts.tv_nsec = (long)(rest * 100);
    return ts;
}

// The local time of `seconds`, to the second (a leap second counts as 59).
static void LocalFields(time_t seconds, TimeFields* t) {
    struct tm local;
    memset(&local, 0, sizeof(local));
    localtime_r(&seconds, &local);
    t->year = local.tm_year + 1900;
    t->month = (uint32_t)local.tm_mon + 1;
    t->day = local.tm_mday;
    t->hour = local.tm_hour;
    t->minute = local.tm_min;
    t->second = (uint32_t)(local.tm_sec > 59 ? 59 : local.tm_sec);
    t->subsecond = 0;
}

void TimeFromFileTime(TimeFields* t, const FileTimeValue* utc) {
    struct timespec ts = TimespecFromFileTime(*utc);
    LocalFields(ts.tv_sec, t);
    // LocalFields sets subsecond to 0, so the fraction is taken from the FILETIME afterwards.
    t->subsecond = (int32_t)(ts.tv_nsec / 100);
}

bool TimeToFileTime(const TimeFields* t, FileTimeValue* utc) {
    *utc = FileTimeValue{0, 0};
    if (!ValidFields(t)) return false;
    struct tm local;
    memset(&local, 0, sizeof(local));
    local.tm_year = t->year - 1900;
    local.tm_mon = (int)t->month - 1;
    local.tm_mday = t->day;
    local.tm_hour = t->hour;
    local.tm_min = t->minute;
    local.tm_sec = (int)t->second;
    // A value of -1 lets mktime decide whether daylight saving applies on that date, so the date's
    // own offset is used.
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    struct timespec ts;
    ts.tv_sec = seconds;
    ts.tv_nsec = 0;
    FileTimeValue whole = FileTimeFromTimespec(ts);
    *utc = U64ToFileTime(FileTimeToU64(whole) + (uint64_t)(int64_t)t->subsecond);
    return true;
}

void CurrentLocalTime(TimeFields* t) { LocalFields(time(nullptr), t); }
