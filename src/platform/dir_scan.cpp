/*
 * Wraps the one-step FindEntry search in a scanner. The first NextFound after a mask is set starts
 * a new search, and later calls continue it. The "." and ".." entries are skipped, and the
 * destructor closes the handle. FindSingle does a one-shot lookup of a plain name.
 */
#include "platform/dir_scan.h"

#include <string.h>

#include "platform/file_system.h"
#include "platform/path_names.h"

DirScanner::DirScanner() : first_(true), handle_(kNoFindHandle) {
    mask_[0] = 0;
    wideMask_[0] = 0;
}

DirScanner::~DirScanner() {
    if (handle_ != kNoFindHandle) CloseFindHandle(handle_);
}

void DirScanner::SetSearchMask(const char* mask) {
    strncpy(mask_, mask, sizeof(mask_) - 1);
    mask_[sizeof(mask_) - 1] = 0;
    // The wide mask is filled only while it is empty, so a later mask changes the narrow search
    // but not the wide one. A failed conversion leaves it empty.
    if (wideMask_[0] == 0 && !AnsiToWide(mask_, wideMask_, 1024)) wideMask_[0] = 0;
    first_ = true;
}

bool DirScanner::NextFound(FoundFile* out) {
    for (;;) {
        if (mask_[0] == 0) return false;
        if (first_) {
            // A new search: the handle of an earlier one is done with.
            if (handle_ != kNoFindHandle) CloseFindHandle(handle_);
            handle_ = FindEntry(kNoFindHandle, mask_, wideMask_, out);
            if (handle_ == kNoFindHandle) return false;
        } else if (FindEntry(handle_, mask_, wideMask_, out) == kNoFindHandle) {
            return false;
        }
        out->isDirectory = IsDirectoryAttribute(out->attributes);
        first_ = false;
        // out->name holds the searched folder followed by the found name, so only its name part is
        // compared with the dot entries.
        const char* name = NamePart(out->name);
        // A dot entry loops on to the next entry instead of ending the scan.
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) return true;
    }
}

bool FindSingle(const char* name, FoundFile* out, const WideChar* wideName) {
    if (HasWildcardChars(name, wideName)) return false;
    FindHandle handle = FindEntry(kNoFindHandle, name != nullptr ? name : "", wideName, out);
    // Only the first match is wanted, so the handle is closed right after one step.
    if (handle == kNoFindHandle) return false;
    CloseFindHandle(handle);
    out->isDirectory = IsDirectoryAttribute(out->attributes);
    return true;
}
