// Named-file operations on posix. Attributes are mapped onto permissions: only
// read-only has a meaning, and only for files.
#define _FILE_OFFSET_BITS 64
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/posix/posix_names.h"
#include "platform/posix/posix_time.h"

// mkdir's 0777 is further reduced by the process umask. The attributes are applied afterwards, and
// a failure there does not fail the call.
bool CreateOneDirectory(const char* name, const WideChar* wideName, uint32_t attributes) {
    char path[kPosixPathBytes];
    if (!PosixPathOf(name, wideName, path) || mkdir(path, 0777) != 0) return false;
    SetAttributesByName(name, wideName, attributes);
    return true;
}

// Only the owner's write bit is read. For example, mode 0444 on a file gives kAttrReadOnly, 0755
// on a folder gives kAttrDirectory, and 0644 on a file has neither and gives kAttrNormal.
uint32_t AttributesFromMode(mode_t mode) {
    uint32_t attributes = 0;
    if (S_ISDIR(mode)) attributes |= kAttrDirectory;
    if ((mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    return attributes != 0 ? attributes : kAttrNormal;
}

uint32_t GetAttributes(const char* name, const WideChar* wideName) {
    char path[kPosixPathBytes];
    struct stat info;
    if (!PosixPathOf(name, wideName, path) || stat(path, &info) != 0) return kInvalidAttributes;
    return AttributesFromMode(info.st_mode);
}

bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes) {
    char path[kPosixPathBytes];
    struct stat info;
    if (!PosixPathOf(name, wideName, path) || stat(path, &info) != 0) return false;
    // Special bits are kept. Read-only clears all three write bits, but only on a file. Anything
    // else adds the owner's write bit. chmod runs only when the mode actually changes.
    mode_t mode = info.st_mode & 07777;
    if ((attributes & kAttrReadOnly) != 0 && !S_ISDIR(info.st_mode))
        mode &= (mode_t) ~(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return mode == (info.st_mode & 07777) || chmod(path, mode) == 0;
}

// The owner may set the times of a read-only file on posix: nothing to lift.
// There is no settable creation time.
void SetTimesByName(const char* name, const TimeFields* modification, const TimeFields* creation,
                    const TimeFields* access, const WideChar* wideName) {
    // As utimensat requires, times[0] is access and times[1] is modification. UTIME_OMIT keeps a
    // time unchanged, and so does a missing, year-0 or unconvertible time. Errors are ignored.
    char path[kPosixPathBytes];
    if (!PosixPathOf(name, wideName, path)) return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    FileTimeValue utc;
    if (access != nullptr && access->year != 0 && TimeToFileTime(access, &utc)) times[0] = TimespecFromFileTime(utc);
    if (modification != nullptr && modification->year != 0 && TimeToFileTime(modification, &utc))
        times[1] = TimespecFromFileTime(utc);
    utimensat(AT_FDCWD, path, times, 0);
}

// Like GetFullPathName: made absolute against the working folder and cleaned of
// "." and ".." without looking at the disk.
void FullPathOf(const char* name, char* output) {
    char path[kPosixPathBytes];
    char full[kPosixPathBytes];
    bool ok = PosixPathOf(name, nullptr, path);
    size_t n = 0;
    if (ok && path[0] != '/') {
        ok = getcwd(full, sizeof(full)) != nullptr;
        n = ok ? strlen(full) : 0;
    }
    if (ok) {
        // Components are appended one by one; ".." takes the last one back.
        const char* p = path;
        // With "/" as the working folder, n restarts at 0 so that appended components give "/x"
        // rather than "//x".
        if (n == 1) n = 0;  // the root "/" as the working folder
        while (ok && *p != 0) {
            while (*p == '/') p++;
            const char* end = p;
            while (*end != 0 && *end != '/') end++;
            size_t length = (size_t)(end - p);
            // Empty components (from repeated '/') and "." are skipped.
            if (length == 0 || (length == 1 && p[0] == '.')) {
            } else if (length == 2 && p[0] == '.' && p[1] == '.') {
                while (n > 0 && full[n - 1] != '/') n--;
                if (n > 0) n--;
            } else if (n + 1 + length < 1024) {
                full[n++] = '/';
                memcpy(full + n, p, length);
                n += length;
            } else {
                ok = false;
            }
            p = end;
        }
        // Removing every component leaves the root "/".
        if (n == 0) full[n++] = '/';
        full[n] = 0;
        // A trailing '/' on the input is kept, so "dir/" becomes "/cwd/dir/".
        if (ok && n > 1 && path[strlen(path) - 1] == '/' && n + 1 < 1024) {
            full[n++] = '/';
            full[n] = 0;
        }
    }
    if (ok) {
        memcpy(output, full, n + 1);
    } else if (output != name) {
        strncpy(output, name, 1023);
        output[1023] = 0;
    }
}

bool DeleteByName(const char* name, const WideChar* wideName) {
    char path[kPosixPathBytes];
    return PosixPathOf(name, wideName, path) && unlink(path) == 0;
}

// Narrow names only; as posix rename does, an existing target file is replaced.
bool RenameFile(const char* from, const char* to) {
    char fromPath[kPosixPathBytes], toPath[kPosixPathBytes];
    return PosixPathOf(from, nullptr, fromPath) && PosixPathOf(to, nullptr, toPath) &&
           rename(fromPath, toPath) == 0;
}

// lstat looks at the name itself. When it is a link, errno is set to ELOOP so that
// GetLastSystemError gives a reason.
bool IsSymbolicLink(const char* name) {
    char path[kPosixPathBytes];
    struct stat info;
    if (!PosixPathOf(name, nullptr, path) || lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    errno = ELOOP;
    return true;
}

// rmdir removes only an empty folder.
bool RemoveOneDirectory(const char* name, const WideChar* wideName) {
    char path[kPosixPathBytes];
    return PosixPathOf(name, wideName, path) && rmdir(path) == 0;
}
