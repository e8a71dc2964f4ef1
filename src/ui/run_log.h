// The run's log file (/LOG=FILE): every line of the message pane with the time,
// and the exit code the run ends with, so that an unattended run can be
// followed afterwards. UTF-8, one line each, appended to what the file holds.
#pragma once
#include <stdint.h>

// Opens (or creates) the log and writes the line that starts the run; false when
// it cannot be written (the run goes on without a log).
bool OpenRunLog(const char* name, const char* modulePath);
// One pane line; error lines are marked. Nothing when no log is open.
void LogPaneLine(bool isError, const char* text);
// The closing line with the exit code; the log is closed.
void CloseRunLog(int32_t exitCode);
