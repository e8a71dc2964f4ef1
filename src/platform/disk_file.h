// One open file with its name in two forms (ANSI and UTF-16), under the run's error
// policy: read, seek and close failures end the run, a failed write asks to retry,
// and a created file that was never closed is deleted. 64-bit positions throughout.
#pragma once
#include <stdint.h>

#include "platform/text_encoding.h"  // WideChar

struct TimeFields;

// Name pairs: a Win32 call uses its W form with the wide name when NtMajorVersion()
// is not 0 and the wide name is non-empty, otherwise its A form with the narrow name.
//
// On posix NtMajorVersion() is 10, so that callers keep and pass wide names as on
// a current Windows. The posix backend itself opens by the narrow name whenever one
// is given (UTF-8 there, exact bytes on disk, never less than the wide one) and
// converts the wide name to UTF-8 only when there is no narrow name; '\' in a name
// is taken as a separator and becomes '/'.
int32_t NtMajorVersion();

enum SeekOrigin { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

class DiskFile {
public:
    DiskFile();
    virtual ~DiskFile();

    bool Open(const char* name, const WideChar* wideName, bool write, bool shareWrite);
    bool OpenOrReport(const char* name, const WideChar* wideName);
    bool Create(const char* name, const WideChar* wideName);
    // Creates the file only where nothing (not even a link) has the name.
    bool CreateNew(const char* name, const WideChar* wideName);
    bool CreateOrReport(const char* name, const WideChar* wideName);
    bool Close();
    bool CloseAndDelete();

    int Read(void* buffer, int count);
    uint8_t ReadByte();
    int ReadOnce(void* buffer, int count);
    void Write(const void* buffer, uint32_t count);

    bool Seek(int64_t offset, int origin);
    void SeekOrFail(int64_t offset, int origin);
    int64_t Tell();
    int64_t FileSize();
    void SetSize(uint64_t size);
    bool CutAtPosition();
    bool SetTimes(const TimeFields* modification, const TimeFields* creation, const TimeFields* access);
    bool SetAttributes(uint32_t attributes);
    bool IsCharDeviceOrPipe();

    bool IsOpen() const;
    const char* Name() const { return name_; }
    const WideChar* WideName() const { return wideName_; }
    uint32_t CloseCount() const { return closeCount_; }
    bool CreatedForWriting() const { return createdForWriting_; }
    void SetReportErrors(bool report) { reportErrors_ = report; }
    // For a file used on a worker thread: failures are returned, never reported, and
    // the file stays out of the exit sweep, whose list belongs to the run's thread.
    // Call before opening.
    void UseOffThread() {
        reportErrors_ = false;
        tracked_ = false;
    }

private:
    friend bool CloseAllFiles();
    void StoreNames(const char* name, const WideChar* wideName);
    bool CreateWith(const char* name, const WideChar* wideName, bool onlyNew);
    void Register();
    void Unregister();
    void ReleaseHandle();

    // Backend primitives (win32/, posix/): plain system calls, no error policy.
    static bool OsOpen(const char* name, const WideChar* wideName, bool write, bool shareWrite, intptr_t* handle);
    static bool OsCreate(const char* name, const WideChar* wideName, bool onlyNew, intptr_t* handle);
    bool OsClose();
    bool OsRead(void* buffer, int count, int* read);
    // Writes the whole buffer or fails; *written tells how much went out.
    bool OsWrite(const void* buffer, uint32_t count, uint32_t* written);
    bool OsSeek(int64_t offset, int origin);
    bool OsTell(int64_t* position);
    bool OsCutAtPosition();

    intptr_t handle_;  // HANDLE on Win32, file descriptor on posix; -1 when closed
    bool createdForWriting_;
    bool reportErrors_;
    bool tracked_;
    char name_[1024];
    WideChar wideName_[1024];
    uint32_t closeCount_;
};

// Closes every registered file at a fatal exit; created, unfinished files are
// deleted. True when every file closed.
bool CloseAllFiles();

// Puts a file's position back when the guard ends, unless the file was closed
// (and perhaps reopened) in between.
class PositionGuard {
public:
    explicit PositionGuard(DiskFile& file);
    ~PositionGuard();

private:
    DiskFile& file_;
    int64_t position_;
    uint32_t closeCount_;
};
