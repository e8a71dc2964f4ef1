#include "platform/disk_file.h"

#include <string.h>

#include "base/error_report.h"
#include "platform/file_system.h"

namespace {
const intptr_t kNoHandle = -1;
// Every open file, so that a fatal exit can close them and delete unfinished ones.
DiskFile* g_openFiles[256];
int g_exitSweepDepth = 0;
}  // namespace

DiskFile::DiskFile()
    : handle_(kNoHandle), createdForWriting_(false), reportErrors_(true), tracked_(true), closeCount_(0) {
    name_[0] = 0;
    wideName_[0] = 0;
}

DiskFile::~DiskFile() {
    if (handle_ != kNoHandle) {
        if (createdForWriting_)
            CloseAndDelete();
        else
            Close();
    }
    // No slot may outlive the object, whatever happened to its handle.
    Unregister();
}

void DiskFile::StoreNames(const char* name, const WideChar* wideName) {
    if (wideName != nullptr) {
        WideCopyN(wideName_, wideName, 1023);
        wideName_[1023] = 0;
    } else {
        wideName_[0] = 0;
    }
    if (name != nullptr) {
        strncpy(name_, name, sizeof(name_) - 1);
        name_[sizeof(name_) - 1] = 0;
    } else if (!WideToAnsi(wideName_, name_, sizeof(name_))) {
        name_[0] = 0;
    }
}

void DiskFile::Register() {
    if (!tracked_) return;
    for (DiskFile*& slot : g_openFiles)
        if (slot == this) return;
    for (DiskFile*& slot : g_openFiles) {
        if (slot == nullptr) {
            slot = this;
            return;
        }
    }
}

void DiskFile::Unregister() {
    if (!tracked_) return;
    for (DiskFile*& slot : g_openFiles)
        if (slot == this) slot = nullptr;
}

// Opening over a file that is still open lets go of the old handle instead of
// leaking it; it counts as a close for the position guards.
void DiskFile::ReleaseHandle() {
    if (handle_ == kNoHandle) return;
    OsClose();
    Unregister();
    handle_ = kNoHandle;
    closeCount_++;
}

bool DiskFile::Open(const char* name, const WideChar* wideName, bool write, bool shareWrite) {
    intptr_t handle = kNoHandle;
    bool opened = OsOpen(name, wideName, write, shareWrite, &handle);
    createdForWriting_ = false;
    if (!opened) return false;
    ReleaseHandle();
    handle_ = handle;
    StoreNames(name, wideName);
    Register();
    return true;
}

bool DiskFile::OpenOrReport(const char* name, const WideChar* wideName) {
    if (Open(name, wideName, false, false)) return true;
    char shown[1024];
    if (name != nullptr) {
        strncpy(shown, name, sizeof(shown) - 1);
        shown[sizeof(shown) - 1] = 0;
    } else if (wideName == nullptr || !WideToAnsi(wideName, shown, sizeof(shown))) {
        shown[0] = 0;
    }
    ReportOpenFailure(shown);
    return false;
}

bool DiskFile::Create(const char* name, const WideChar* wideName) { return CreateWith(name, wideName, false); }

bool DiskFile::CreateNew(const char* name, const WideChar* wideName) { return CreateWith(name, wideName, true); }

bool DiskFile::CreateWith(const char* name, const WideChar* wideName, bool onlyNew) {
    ReleaseHandle();
    intptr_t handle = kNoHandle;
    bool created = OsCreate(name, wideName, onlyNew, &handle);
    handle_ = created ? handle : kNoHandle;
    createdForWriting_ = true;
    StoreNames(name, wideName);
    if (created) Register();
    return created;
}

bool DiskFile::CreateOrReport(const char* name, const WideChar* wideName) {
    if (Create(name, wideName)) return true;
    RecordExitCode(kExitCreateError);
    ReportCreateFailure(name_);
    return false;
}

bool DiskFile::Close() {
    bool closed = true;
    if (handle_ != kNoHandle) {
        closed = OsClose();
        // During the exit sweep a file that failed to close keeps its slot.
        if (closed || g_exitSweepDepth == 0) Unregister();
        handle_ = kNoHandle;
        if (!closed && reportErrors_) {
            closeCount_++;
            ReportCloseFailure(name_);
        }
    }
    closeCount_++;
    return closed;
}

bool DiskFile::CloseAndDelete() {
    if (handle_ != kNoHandle) Close();
    return DeleteByName(name_, wideName_);
}

int DiskFile::ReadOnce(void* buffer, int count) {
    int read = 0;
    if (OsRead(buffer, count, &read)) return read;
    // Pipes and consoles may refuse large reads.
    if (count > 20000 && IsCharDeviceOrPipe()) return ReadOnce(buffer, 20000);
    return -1;
}

int DiskFile::Read(void* buffer, int count) {
    int read = ReadOnce(buffer, count);
    if (read != -1 || !reportErrors_) return read;
    ReportReadFailure(name_);
}

uint8_t DiskFile::ReadByte() {
    uint8_t value = 0;
    if (Read(&value, 1) != 1) return 0;
    return value;
}

void DiskFile::Write(const void* buffer, uint32_t count) {
    if (count == 0) return;
    // Where the buffer starts: a failed write may have put part of it on disk
    // without saying how much (a pipe has no position and is not rewound).
    int64_t start = 0;
    bool rewindable = OsTell(&start);
    for (;;) {
        uint32_t written = 0;
        if (OsWrite(buffer, count, &written) || !reportErrors_) return;
        if (!AskRetryWrite(name_)) ReportWriteFailure(name_);
        // The whole buffer goes again: take back what the failed write left.
        if (rewindable) {
            SeekOrFail(start, kSeekBegin);
        } else if (written > 0 && written < count) {
            SeekOrFail(Tell() - (int64_t)written, kSeekBegin);
        }
    }
}

bool DiskFile::Seek(int64_t offset, int origin) {
    if (handle_ == kNoHandle) return true;
    if (offset < 0 && origin != kSeekBegin) {
        offset += origin == kSeekCurrent ? Tell() : FileSize();
        origin = kSeekBegin;
    }
    return OsSeek(offset, origin);
}

void DiskFile::SeekOrFail(int64_t offset, int origin) {
    if (!Seek(offset, origin) && reportErrors_) ReportSeekFailure(name_);
}

int64_t DiskFile::Tell() {
    int64_t position = -1;
    if (OsTell(&position)) return position;
    if (reportErrors_) ReportSeekFailure(name_);
    return -1;
}

int64_t DiskFile::FileSize() {
    PositionGuard guard(*this);
    SeekOrFail(0, kSeekEnd);
    return Tell();
}

void DiskFile::SetSize(uint64_t size) {
    if (!Seek((int64_t)size, kSeekBegin)) return;
    OsCutAtPosition();
    SeekOrFail(0, kSeekBegin);
}

bool DiskFile::CutAtPosition() { return OsCutAtPosition(); }

bool DiskFile::SetAttributes(uint32_t attributes) {
    // A file this object created has the archive bit alone already: most entries
    // ask for just that, and a call by name per file is not free.
    if (createdForWriting_ && attributes == kAttrArchive) return true;
    return SetAttributesByName(name_, wideName_, attributes);
}

bool DiskFile::IsOpen() const { return handle_ != kNoHandle; }

bool CloseAllFiles() {
    g_exitSweepDepth++;
    bool allClosed = true;
    for (DiskFile*& slot : g_openFiles) {
        DiskFile* file = slot;
        if (file == nullptr) continue;
        file->reportErrors_ = false;
        bool closed = file->createdForWriting_ ? file->CloseAndDelete() : file->Close();
        if (closed)
            slot = nullptr;
        else
            allClosed = false;
    }
    g_exitSweepDepth--;
    return allClosed;
}

PositionGuard::PositionGuard(DiskFile& file) : file_(file), position_(file.Tell()), closeCount_(file.CloseCount()) {}

PositionGuard::~PositionGuard() {
    if (file_.CloseCount() == closeCount_) file_.SeekOrFail(position_, kSeekBegin);
}
