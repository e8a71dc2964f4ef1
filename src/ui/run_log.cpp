#include "ui/run_log.h"

#include <stdio.h>
#include <string.h>

#include "platform/disk_file.h"
#include "platform/text_encoding.h"
#include "platform/time_fields.h"

namespace {

DiskFile* g_log = nullptr;

// "YYYY-MM-DD HH:MM:SS ", the kind, the text in UTF-8 on one line, CR LF.
void WriteLine(const char* kind, const char* text) {
    if (g_log == nullptr) return;
    TimeFields now;
    CurrentLocalTime(&now);
    static char line[4200];
    int n = snprintf(line, sizeof(line), "%04d-%02u-%02d %02d:%02d:%02u %s", (int)now.year, (unsigned)now.month,
                     (int)now.day, (int)now.hour, (int)now.minute, (unsigned)now.second, kind);
    if (!AnsiToUtf8(text, line + n, sizeof(line) - n - 2)) line[n] = 0;
    size_t used = strlen(line);
    // A line break inside the text would start a line without a time.
    for (size_t i = (size_t)n; i < used; i++)
        if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
    memcpy(line + used, "\r\n", 2);
    g_log->Write(line, (uint32_t)(used + 2));
}

}  // namespace

bool OpenRunLog(const char* name, const char* modulePath) {
    static DiskFile file;
    // Failures are the log's own: they never end or mark the run.
    file.UseOffThread();
    // Created first and opened again: a created file left open is deleted as
    // unfinished, and the log must stay whatever ends the process.
    if (!file.Open(name, nullptr, true, false)) {
        if (!file.Create(name, nullptr)) return false;
        file.Close();
        if (!file.Open(name, nullptr, true, false)) return false;
    }
    if (!file.Seek(0, kSeekEnd)) return false;
    g_log = &file;
    WriteLine("start ", modulePath);
    return true;
}

void LogPaneLine(bool isError, const char* text) { WriteLine(isError ? "error: " : "", text); }

void CloseRunLog(int32_t exitCode) {
    if (g_log == nullptr) return;
    char text[32];
    snprintf(text, sizeof(text), "%d", (int)exitCode);
    WriteLine("exit code ", text);
    g_log->Close();
    g_log = nullptr;
}
