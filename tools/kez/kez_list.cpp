// kez l: lists the entries of an archive or installer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "archive/volume_switch.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "command_failure.h"
#include "kez_commands.h"
#include "kez_host.h"
#include "kez_password.h"
#include "kez_signature.h"
#include "pack/code_page.h"
#include "platform/code_page_text.h"
#include "platform/wild_match.h"
#include "script/script_commands.h"
#include "script/script_line.h"

namespace {

const char* MethodName(uint8_t method) {
    switch (method) {
        case '0': return "Store";
        case '1': return "Fastest";
        case '2': return "Fast";
        case '3': return "Normal";
        case '4': return "Good";
        case '5': return "Best";
        default: return "?";
    }
}

// D folder, R read-only, H hidden, S system, A archive; '.' where not set.
std::string AttributeText(const EntryHead& e) {
    std::string text = ".....";
    if (IsDirectory(e)) text[0] = 'D';
    if (e.attributes & kAttrReadOnly) text[1] = 'R';
    if (e.attributes & kAttrHidden) text[2] = 'H';
    if (e.attributes & kAttrSystem) text[3] = 'S';
    if (e.attributes & kAttrArchive) text[4] = 'A';
    return text;
}

std::string DisplayName(const EntryHead& e) {
#ifdef _WIN32
    return e.name;  // the console shows the OEM code page
#else
    std::string name = e.wideName[0] != 0 ? WideToUtf8(e.wideName) : std::string(OemToAnsiStatic(e.name));
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
#endif
}

// PPM and LZ entries carry the same version: the first bit of the data tells
// (a PPM block). An entry continuing a solid run starts without that bit and is
// coded as the run began. Encrypted data cannot be looked at.
std::string MethodText(ArchiveReader& reader, const EntryHead& e, bool* runIsPpm) {
    if (e.method == '0' || IsDirectory(e)) return MethodName(e.method);
    if ((e.flags & kEntryEncrypted) == 0 && (e.flags & kEntrySolid) == 0 && e.fullPackSize > 0) {
        uint8_t first = 0;
        if (reader.Seek(reader.nextBlock - (int64_t)e.fullPackSize, kSeekBegin) && reader.Read(&first, 1) == 1)
            *runIsPpm = (first & 0x80) != 0;
    }
    return *runIsPpm && (e.flags & kEntryEncrypted) == 0 ? "PPM" : MethodName(e.method);
}

bool Selected(const KezOptions& options, const std::string& shownName) {
    if (options.files.empty()) return true;
    std::string name = shownName;
    for (char& c : name)
        if (c == '/') c = '\\';
    for (const std::string& given : options.files) {
        std::string mask = given;
        for (char& c : mask)
            if (c == '/') c = '\\';
        if (MaskSelectsName(mask.c_str(), name.c_str())) return true;
    }
    return false;
}

std::string RatioText(uint64_t packed, uint64_t size) {
    if (size == 0) return "0%";
    char text[32];
    snprintf(text, sizeof(text), "%llu%%", (unsigned long long)(packed * 100 / size));
    return text;
}

}  // namespace

namespace {

// The code page an installer's translations name (the installer's own), or 0.
int MessageCodePage(const char* name, uint32_t archiveStart) {
    FILE* f = archiveStart != 0 ? fopen(name, "rb") : nullptr;
    if (f == nullptr) return 0;
    std::string front(archiveStart, 0);
    front.resize(fread(&front[0], 1, front.size(), f));
    fclose(f);
    const std::string marker = std::string("**") + "*messages** code page ";
    size_t at = front.find(marker);
    return at == std::string::npos ? 0 : atoi(front.c_str() + at + marker.size());
}

// The script as the terminal shows it. The comment comes in the installer's code
// page (its translations', else the system's ANSI one; a UTF-16 comment arrives
// converted to that): a Windows console is written in UTF-16, a Linux terminal in
// UTF-8. Output that is not a console is left as stored.
void PrintScript(const std::string& text, int codePage) {
#ifdef _WIN32
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    UINT from = codePage != 0 ? (UINT)codePage : CP_ACP;
    int units = text.empty() ? 0 : MultiByteToWideChar(from, 0, text.data(), (int)text.size(), nullptr, 0);
    if (units > 0 && GetConsoleMode(console, &mode)) {
        std::vector<WCHAR> wide(units);
        MultiByteToWideChar(from, 0, text.data(), (int)text.size(), wide.data(), units);
        fflush(stdout);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), (DWORD)units, &written, nullptr);
        return;
    }
    fwrite(text.data(), 1, text.size(), stdout);
#else
    // On Linux the comment reads as UTF-8 unless it was stored in an 8-bit code page.
    std::string shown = IsValidUtf8((const uint8_t*)text.data(), text.size()) ? text : CodePageToUtf8(text, codePage != 0 ? codePage : 1252);
    if (shown.empty()) shown = text;
    fwrite(shown.data(), 1, shown.size(), stdout);
#endif
}

// The product an installer registers for uninstalling (its last Uninstall line), in
// the script's own encoding as PrintScript shows it.
void PrintUninstall(const std::string& script, int codePage) {
    static ScriptLine line;
    std::string found;
    for (const char* p = script.c_str(); (p = ReadScriptLine(p, true, &line)) != nullptr;) {
        if (!line.hasValue || CompareNoCase(line.name, kScriptCommandNames[kCommandUninstall]) != 0) continue;
        const char* field = line.value;
        for (uint32_t i = 0; i < 3; i++) field = SplitField(field, line.fields[i]);
        if (line.fields[0][0] == 0) continue;  // the installer passes it over
        found = std::string("\"") + line.fields[0] + "\"";
        if (line.fields[1][0] != 0) found += std::string(" by ") + line.fields[1];
        if (line.fields[2][0] != 0) found += std::string(", version ") + line.fields[2];
    }
    if (found.empty()) return;
    printf("Uninstall: ");
    fflush(stdout);
    PrintScript(found + "\n", codePage);
}

}  // namespace

int RunList(const KezOptions& options) {
    const char* name = options.archive.c_str();
    if (!CheckArchiveArgument(options.archive) || !ConfirmHeaderPassword(options.archive)) return g_session.exitCode;
    ArchiveReader reader;
    if (!reader.OpenOrReport(name, nullptr)) return Fail(kExitOpenError);
    if (!reader.CheckArchive(true)) {
        if (reader.IsOpen()) return FailId(kExitFatal, kMsgUnknownFormat, name);
        return Fail(kExitFatal);
    }
    if (!reader.IsOpen()) return g_session.exitCode;

    printf("Archive: %s\n", name);
    if (reader.sfxOffset != 0) printf("Installer: the archive starts at offset %u\n", reader.sfxOffset);
    printf("Solid: %s\n", reader.solid ? "yes" : "no");
    printf("Headers encrypted: %s\n", reader.headersEncrypted ? "yes (names, sizes and the installer script)" : "no");
    ModuleSignature signature = FindModuleSignature(name);
    if (signature.present)
        printf("Signed: yes, a signature of %u bytes follows the archive\n", (unsigned)signature.size);
    else
        printf("Signed: no\n");
    ByteBuffer comment;
    if (ReadArchiveComment(reader, comment)) {
        printf("Comment (installer script): %zu bytes%s\n", comment.Length(), options.showComment ? "" : " (-c shows it)");
        if (options.showComment) {
            PrintScript(std::string((const char*)comment.Data(), comment.Length()), MessageCodePage(name, reader.sfxOffset));
            if (comment.Length() > 0 && comment.Data()[comment.Length() - 1] != '\n') printf("\n");
            printf("(end of the comment)\n");
        }
        PrintUninstall(std::string((const char*)comment.Data(), comment.Length()), MessageCodePage(name, reader.sfxOffset));
    }
    printf("\n%-5s %14s %14s %5s  %-10s %-8s  %-7s %-8s  %s\n", "Attr", "Size", "Packed", "Ratio", "Date", "Time",
           "Method", "CRC32", "Name");
    printf("----- -------------- -------------- -----  ---------- --------  ------- --------  ----\n");

    uint64_t files = 0, folders = 0, totalSize = 0, totalPacked = 0, encrypted = 0;
    bool runIsPpm = false;
    bool stopped = false;  // an end mark was met: extraction ends at the next file
    while (ReadNextHeader(reader) != 0) {
        if (reader.currentType == kBlockEnd) {
            // Pieces of split entries are listed volume by volume ("-->", "<--").
            if ((reader.endHead.flags & kEndNextVolume) == 0) break;
            if (!SwitchVolume(reader, nullptr)) {
                RecordExitCode(kExitWarning);
                break;
            }
            reader.SeekOrFail(reader.blockStart, kSeekBegin);
            stopped = false;
            continue;
        }
        if (reader.currentType == kBlockStop76 || reader.currentType == kBlockStop79 ||
            (reader.currentType == kBlockSub && strcmp(reader.subBlock.name, "AV") == 0))
            stopped = true;
        if (reader.currentType != kBlockFile) {
            reader.SkipToNextBlock();
            continue;
        }
        EntryHead& e = reader.entry;
        ConvertHostAttributes(reader);
        std::string method = MethodText(reader, e, &runIsPpm);
        std::string shown = DisplayName(e);
        if (!Selected(options, shown)) {
            reader.SkipToNextBlock();
            continue;
        }
        const TimeFields& t = e.modified;
        bool unknownSize = (e.flags & kEntryLargeSizes) == 0 && e.unpSizeHigh == 0x7FFFFFFF && e.unpSizeLow == 0;
        char size[32];
        if (unknownSize)
            snprintf(size, sizeof(size), "?");
        else
            snprintf(size, sizeof(size), "%llu", (unsigned long long)e.fullUnpSize);
        std::string marks;
        if (e.flags & kEntryEncrypted) {
            marks += '*';
            encrypted++;
        }
        // Listed like the others, but the installer does not extract them.
        const char* skipped = stopped                          ? "  (after an end mark, not extracted)"
                              : IsVolumeLabel(e)                 ? "  (volume label, not extracted)"
                              : (e.flags & kEntryOldVersion) ? "  (older version, not extracted)"
                                                             : "";
        printf("%-5s %14s %14llu %5s  %04d-%02u-%02d %02d:%02d:%02u  %-7s %08X  %s%s%s%s%s\n", AttributeText(e).c_str(),
               size, (unsigned long long)e.fullPackSize,
               unknownSize ? "?" : RatioText(e.fullPackSize, e.fullUnpSize).c_str(), t.year, t.month, t.day, t.hour,
               t.minute, t.second, method.c_str(), e.fileCrc, marks.c_str(), shown.c_str(),
               (e.flags & kEntryFromPrevious) ? " <--" : "", (e.flags & kEntryToNext) ? " -->" : "", skipped);
        bool extracted = skipped[0] == 0;
        if (e.flags & kEntryFromPrevious) {
            totalPacked += e.fullPackSize;  // the rest of a file counted in an earlier volume
        } else if (extracted && IsDirectory(e)) {
            folders++;
        } else if (extracted) {
            files++;
            if (!unknownSize) totalSize += e.fullUnpSize;
            totalPacked += e.fullPackSize;
        }
        reader.SkipToNextBlock();
    }
    printf("----- -------------- -------------- -----\n");
    printf("%-5s %14llu %14llu %5s  %llu %s, %llu %s\n", "", (unsigned long long)totalSize,
           (unsigned long long)totalPacked, RatioText(totalPacked, totalSize).c_str(), (unsigned long long)files,
           files == 1 ? "file" : "files", (unsigned long long)folders, folders == 1 ? "folder" : "folders");
    if (encrypted > 0) printf("* the data of %llu %s is encrypted\n", (unsigned long long)encrypted, encrypted == 1 ? "entry" : "entries");
    return g_session.exitCode;
}
