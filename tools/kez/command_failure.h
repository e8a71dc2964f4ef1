// How a kez command gives up: the message goes where every report goes, the exit
// code is recorded (a graver one recorded before stays), and the command returns
// the run's code.
//
//   if (!ok) return Fail(kExitCreateError, "Cannot create %s", name);
//   if (!reader.OpenOrReport(name, nullptr)) return Fail(kExitOpenError);  // reported there
//
// A step that answers true or false fails the same way and returns false after it.
#pragma once
#include <stdint.h>

#include "base/error_report.h"
#include "base/sfx_session.h"

// The failure was reported where it happened: only the code.
inline int Fail(int32_t exitCode) {
    RecordExitCode(exitCode);
    return g_session.exitCode;
}

template <typename... Args>
int Fail(int32_t exitCode, const char* format, Args... args) {
    ReportError(format, args...);
    return Fail(exitCode);
}

// The message from the string table, by id.
template <typename... Args>
int FailId(int32_t exitCode, int messageId, Args... args) {
    ReportErrorId(messageId, args...);
    return Fail(exitCode);
}
