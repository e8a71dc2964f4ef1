#include "file_collector.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/error_report.h"
#include "console_ui.h"
#include "kez_host.h"
#include "kez_names.h"
#include "platform/file_system.h"
#include "platform/source_files.h"

namespace {

const int kMaxFolderDepth = 64;

bool IsSep(char c) { return c == '/' || c == '\\'; }

// A name as given or found, as UTF-8 (a posix name is stored as it is).
std::string Utf8Name(const char* narrow) {
    if (NamesAreBytes()) return narrow;
    std::vector<WideChar> buffer(strlen(narrow) + 1);
    if (AnsiToWide(narrow, buffer.data(), buffer.size())) return WideToUtf8(buffer.data());
    return narrow;
}

// The name a scan found, as UTF-8; the UTF-16 form, when there is one, holds the
// whole path.
std::string FoundNameUtf8(const FoundFile& found, const char* relative) {
    if (NamesAreBytes() || found.wideName[0] == 0) return Utf8Name(relative);
    std::string wholeName = WideToUtf8(found.wideName);
    size_t cut = wholeName.find_last_of("/\\");
    return cut == std::string::npos ? wholeName : wholeName.substr(cut + 1);
}

// A path as given, made into a relative archive name: no root, no drive, no "."
// or ".." components; components joined with '\'.
std::string CleanArchiveName(const std::string& path) {
    std::string p = path;
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    std::string out, part;
    for (size_t i = 0; i <= p.size(); i++) {
        if (i == p.size() || IsSep(p[i])) {
            if (!part.empty() && part != "." && part != "..") {
                if (!out.empty()) out += '\\';
                out += part;
            }
            part.clear();
        } else {
            part += p[i];
        }
    }
    return out;
}

std::string LastComponent(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    return CleanArchiveName(name);
}

}  // namespace

std::string FullPath(const std::string& path) {
    char full[1024];
    FullPathOf(path.c_str(), full);
    return full;
}

FileCollector::FileCollector(const std::vector<std::string>& skipPaths) {
    for (const std::string& path : skipPaths) skip_.push_back(FullPath(path));
}

bool FileCollector::AddArgument(const std::string& arg, bool excludeBase) {
    std::string base = arg;
    bool trailing = false;
    while (base.size() > 1 && IsSep(base.back())) {
        base.pop_back();
        trailing = true;
    }
    FoundFile found;
    if (!FindSingle(base.c_str(), &found)) {
        ReportErrorId(kMsgCannotOpen, arg.c_str());
        return false;
    }
    if (!Storable(found)) return true;
    std::string prefix;
    if (excludeBase)
        prefix = (trailing && found.isDirectory) ? "" : LastComponent(base);
    else
        prefix = CleanArchiveName(Utf8Name(base.c_str()));
    if (!NameStorable(base.c_str(), prefix.c_str())) return true;
    if (!prefix.empty()) Add(found, prefix);
    if (found.isDirectory && Enterable(base)) Scan(base, prefix, 1);
    return true;
}

void FileCollector::Add(const FoundFile& found, const std::string& name) {
    if (!found.isDirectory) {
        std::string full = FullPath(found.name);
        for (const std::string& s : skip_)
            if (full == s) return;  // the archive being written
    }
    InputItem item;
    item.found = KeptFile(found);
    item.archiveName = name;
    items_.push_back(std::move(item));
}

// Folders reached through a link are stored but not entered (no loops).
bool FileCollector::Enterable(const std::string& path) {
    if (!IsLinkedFolder(path.c_str())) return true;
    fprintf(stderr, "kez: %s links to a folder: stored as an empty folder, not followed\n", path.c_str());
    return false;
}

// Names are stored as UTF-8. Bytes that are not UTF-8 have no meaning without
// the code page they were written in: such a file is left out, never cut.
bool FileCollector::NameStorable(const char* path, const char* name) {
    if (!NamesAreBytes() || IsStrictUtf8(name)) return true;
    ReportError("%s: the name is not valid UTF-8: not added", EscapedName(path).c_str());
    RecordExitCode(kExitWarning);
    return false;
}

// Whatever is not added is named in a warning, and the run goes on (code 1).
bool FileCollector::Storable(const FoundFile& found) {
    switch (SourceKindOf(found.name)) {
        case kSourceStorable:
            return true;
        case kSourceBrokenLink:
            ReportError("%s is a symbolic link to something missing: not added", found.name);
            break;
        case kSourceSpecial:
            ReportError("%s is not a regular file: skipped", found.name);
            break;
    }
    RecordExitCode(kExitWarning);
    return false;
}

void FileCollector::Scan(const std::string& folder, const std::string& prefix, int depth) {
    if (depth > kMaxFolderDepth) {
        ReportError("%s is nested too deeply: its contents are skipped", folder.c_str());
        RecordExitCode(kExitWarning);
        return;
    }
    uint32_t whyNot = 0;
    if (!CanListFolder(folder.c_str(), &whyNot)) {
        ReportError("Cannot read the folder %s: %s; what is in it is not added", folder.c_str(),
                    SystemReason(whyNot).c_str());
        RecordExitCode(kExitWarning);
        return;
    }
    std::string mask = folder + "/*";
    std::vector<FoundFile> children;
    DirScanner scanner;
    scanner.SetSearchMask(mask.c_str());
    FoundFile found;
    while (scanner.NextFound(&found)) children.push_back(found);
    // Sorted, so that the same tree always gives the same archive.
    std::sort(children.begin(), children.end(),
              [](const FoundFile& a, const FoundFile& b) { return strcmp(a.name, b.name) < 0; });
    for (const FoundFile& child : children) {
        const char* relative = child.name + folder.size() + 1;
        if (strlen(child.name) >= 1023) {
            ReportError("%s: the path is too long", child.name);
            RecordExitCode(kExitWarning);
            continue;
        }
        if (!Storable(child) || !NameStorable(child.name, relative)) continue;
        std::string name = FoundNameUtf8(child, relative);
        std::string archiveName = prefix.empty() ? name : prefix + "\\" + name;
        Add(child, archiveName);
        if (child.isDirectory && Enterable(child.name)) Scan(child.name, archiveName, depth + 1);
    }
}
