// Conversions between FILETIME values and posix times.
#pragma once
#include <time.h>

#include "platform/time_fields.h"

FileTimeValue FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FileTimeValue& ft);
