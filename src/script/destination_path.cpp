/*
 * Turns a Path value into a destination folder. One opening quote is skipped and one closing quote
 * is dropped. ".\" makes the rest relative to the current folder. An absolute or drive-relative
 * value is used as it stands, and any other value is put under Program Files. Every result is cut
 * at kDestinationSize bytes.
 */
#include "script/destination_path.h"

#include <string.h>

#include "platform/path_names.h"
#include "script/bounded_text.h"
#include "script/script_actions.h"

namespace {

const char* SkipOpeningQuote(const char* value) { return value[0] == '"' ? value + 1 : value; }

bool IsCurrentFolderRelative(const char* v) { return v[0] == '.' && v[1] == '\\'; }

// Both "\dir" and "D:dir" fall here: only the second character is tested for a colon.
bool IsAbsoluteOrDriveRelative(const char* v) { return v[0] == '\\' || (v[0] != 0 && v[1] == ':'); }

}  // namespace

bool PathValueNeedsProgramFiles(const char* value) {
    const char* v = SkipOpeningQuote(value);
    return !IsCurrentFolderRelative(v) && !IsAbsoluteOrDriveRelative(v);
}

// With programFiles "C:\Program Files", the value "My App" (quotes included) becomes "C:\Program
// Files\My App", and ".\sub" becomes "sub".
void DestinationFromPathValue(const char* value, const char* programFiles, char* out) {
    const char* v = SkipOpeningQuote(value);
    out[0] = 0;
    if (IsCurrentFolderRelative(v)) {
        v += 2;
    } else if (!IsAbsoluteOrDriveRelative(v) && programFiles != nullptr && programFiles[0] != 0) {
        // A backslash is added only when programFiles lacks one at its end.
        CopyCut(out, kDestinationSize, programFiles);
        if (*LastCharStart(out) != '\\') AppendCut(out, kDestinationSize, "\\");
    }
    AppendCut(out, kDestinationSize, v);
    size_t n = strlen(out);
    // Only a quote that ends the text is removed, so an unclosed quote at the start leaves nothing
    // to strip.
    if (n > 0 && out[n - 1] == '"') out[--n] = 0;
    // ".\" alone is the current folder itself, not an empty destination.
    if (n == 0) CopyCut(out, kDestinationSize, ".");
}

// "C:\App" becomes "C%%App". NextChar makes the walk skip trail bytes, so they are never replaced.
void SavedPathName(const char* path, char* out) {
    CopyCut(out, kDestinationSize, path);
    for (char* p = out; *p != 0; p = NextChar(p))
        if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
}
