// What the benchmark programs share: clocks, peak memory, whole-file reading and a
// silent console front for the user-interface seam. Each bench is one source file that
// includes this header once; the front's functions are plain definitions for that reason.
#pragma once
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <chrono>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include "base/ui_seam.h"

// Wall seconds from a steady clock.
inline double BenchWallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

#ifndef _WIN32
// Seconds of the given clock; wall seconds where the system lacks it.
inline double BenchClockSeconds(clockid_t clock) {
    timespec t;
    if (clock_gettime(clock, &t) == 0)
        return t.tv_sec + t.tv_nsec * 1e-9;
    return BenchWallSeconds();
}
#endif

// Process CPU seconds (user + system): on the shared 2-core machine other load then
// matters less than with wall time. Windows gives them too (Wine from the host's
// counters, finely enough for runs of a tenth of a second).
inline double BenchCpuSeconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        ULARGE_INTEGER k, u;
        k.LowPart = kernel.dwLowDateTime;
        k.HighPart = kernel.dwHighDateTime;
        u.LowPart = user.dwLowDateTime;
        u.HighPart = user.dwHighDateTime;
        return (double)(k.QuadPart + u.QuadPart) * 1e-7;
    }
    return BenchWallSeconds();
#else
    return BenchClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
#endif
}

// Thread CPU seconds, and process CPU seconds, on posix; wall seconds on Windows, whose
// CPU counters tick too coarsely under Wine for the short runs timed with these.
#ifdef _WIN32
inline double BenchThreadCpuSeconds() { return BenchWallSeconds(); }
inline double BenchPosixCpuSeconds() { return BenchWallSeconds(); }
#else
inline double BenchThreadCpuSeconds() { return BenchClockSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double BenchPosixCpuSeconds() { return BenchClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
#endif

// Peak resident size of the process so far; 0 where the system does not say.
inline double BenchPeakRssMiB() {
#ifdef _WIN32
    return 0;
#else
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
#endif
}

// Keeps the smallest of repeated timings: the run least disturbed by other work.
struct BenchBest {
    double seconds = 1e30;
    void add(double s) {
        if (s < seconds)
            seconds = s;
    }
};

inline bool BenchReadFile(const char* name, std::vector<uint8_t>& data) {
    FILE* f = fopen(name, "rb");
    if (f == nullptr)
        return false;
    data.clear();
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

// BenchReadFile that says on stderr which file it could not read.
inline bool BenchLoadInput(const char* name, std::vector<uint8_t>& data) {
    if (BenchReadFile(name, data))
        return true;
    fprintf(stderr, "cannot read %s\n", name);
    return false;
}

// A silent console front: benches have no dialogs; errors go to stderr.
void PaneInfo(const char*, ...) {}
void PaneErrorV(const char* format, va_list args) {
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}
void PaneError(const char* format, ...) {
    if (format == nullptr)
        return;
    va_list a;
    va_start(a, format);
    PaneErrorV(format, a);
    va_end(a);
}
bool ShowEntryNotice(const char*, bool) { return true; }
void ShowProgress(uint64_t, uint64_t) {}
void PumpOneMessage() {}
void FinishAfterFatal() {}
void AskReplace(char* answer, char*, uint32_t, uint32_t) { *answer = 'N'; }
bool AskPassword(char*, const char*) { return false; }
int AskNextVolume(char*) { return 0; }
int ShowMessageBox(const char*, const char*, uint32_t) { return kAnswerCancel; }
