// DiskFile over posix file descriptors.
#define _FILE_OFFSET_BITS 64
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/disk_file.h"
#include "platform/posix/posix_names.h"
#include "platform/posix/posix_time.h"
#include "platform/time_fields.h"

int32_t NtMajorVersion() { return 10; }

bool DiskFile::OsOpen(const char* name, const WideChar* wideName, bool write, bool shareWrite, intptr_t* handle) {
    char path[kPosixPathBytes];
    if (!PosixPathOf(name, wideName, path)) {
        errno = ENOENT;
        return false;
    }
    int fd = open(path, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    // A folder cannot be opened as a file on Windows either.
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return false;
    }
    *handle = fd;
    return true;
}

bool DiskFile::OsCreate(const char* name, const WideChar* wideName, bool onlyNew, intptr_t* handle) {
    char path[kPosixPathBytes];
    if (!PosixPathOf(name, wideName, path)) {
        errno = ENOENT;
        return false;
    }
    // A link at the name is replaced as a name, never written through (and fails
    // an exclusive creation, which follows no link).
    struct stat info;
    if (!onlyNew && lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) unlink(path);
    int flags = onlyNew ? O_EXCL : O_TRUNC;
    int fd = open(path, O_RDWR | O_CREAT | flags | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    *handle = fd;
    return true;
}

bool DiskFile::OsClose() { return close((int)handle_) == 0; }

bool DiskFile::OsRead(void* buffer, int count, int* read) {
    if (handle_ == -1 || count < 0) {
        errno = EBADF;
        return false;
    }
    ssize_t done;
    do {
        done = ::read((int)handle_, buffer, (size_t)count);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return false;
    *read = (int)done;
    return true;
}

bool DiskFile::OsWrite(const void* buffer, uint32_t count, uint32_t* written) {
    // write() may stop short without an error; go on until all is out or it fails.
    const char* data = (const char*)buffer;
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write((int)handle_, data + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            *written = done;
            return false;
        }
        done += (uint32_t)n;
    }
    *written = done;
    return true;
}

bool DiskFile::OsSeek(int64_t offset, int origin) {
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        errno = EINVAL;
        return false;
    }
    return lseek((int)handle_, (off_t)offset, kWhence[origin]) != (off_t)-1;
}

bool DiskFile::OsTell(int64_t* position) {
    off_t at = lseek((int)handle_, 0, SEEK_CUR);
    if (at == (off_t)-1) return false;
    *position = (int64_t)at;
    return true;
}

bool DiskFile::OsCutAtPosition() {
    off_t at = lseek((int)handle_, 0, SEEK_CUR);
    return at != (off_t)-1 && ftruncate((int)handle_, at) == 0;
}

// A time that is no date (month 0, 30 February, ...) leaves the file's time as
// extracted, as Windows does (a zero time there changes nothing), rather than
// the earliest date the file system holds.
static void ToTimespec(const TimeFields* t, struct timespec* out) {
    FileTimeValue utc;
    if (t != nullptr && t->year != 0 && TimeToFileTime(t, &utc)) *out = TimespecFromFileTime(utc);
}

// posix has no settable creation time; it is left alone.
bool DiskFile::SetTimes(const TimeFields* modification, const TimeFields* creation, const TimeFields* access) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    ToTimespec(access, &times[0]);
    ToTimespec(modification, &times[1]);
    return futimens((int)handle_, times) == 0;
}

bool DiskFile::IsCharDeviceOrPipe() {
    if (handle_ == -1) return false;
    struct stat info;
    if (fstat((int)handle_, &info) != 0) return false;
    return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}
