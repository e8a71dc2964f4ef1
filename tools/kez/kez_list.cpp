// kez l: lists the entries of an archive or installer.
#include <stdio.h>
#include <string.h>

#include <string>

#include "archive/archive_comment.h"
#include "archive/archive_messages.h"
#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "archive/volume_switch.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "kez_commands.h"
#include "kez_host.h"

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
    std::string name = e.wideName[0] != 0 ? WideToUtf8(e.wideName) : std::string(e.name);
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
#endif
}

std::string RatioText(uint64_t packed, uint64_t size) {
    if (size == 0) return "0%";
    char text[32];
    snprintf(text, sizeof(text), "%llu%%", (unsigned long long)(packed * 100 / size));
    return text;
}

}  // namespace

int RunList(const KezOptions& options) {
    const char* name = options.archive.c_str();
    ArchiveReader reader;
    if (!reader.OpenOrReport(name, nullptr)) {
        RecordExitCode(kExitOpenError);
        return g_session.exitCode;
    }
    if (!reader.CheckArchive(true)) {
        if (reader.IsOpen()) ReportErrorId(kMsgUnknownFormat, name);
        RecordExitCode(kExitFatal);
        return g_session.exitCode;
    }
    if (!reader.IsOpen()) return g_session.exitCode;

    printf("Archive: %s\n", name);
    if (reader.sfxOffset != 0) printf("Installer: the archive starts at offset %u\n", reader.sfxOffset);
    if (reader.solid) printf("Solid archive\n");
    ByteBuffer comment;
    if (ReadArchiveComment(reader, comment)) printf("Comment: %zu bytes\n", comment.Length());
    printf("\n%-5s %14s %14s %5s  %-10s %-8s  %-7s %-8s  %s\n", "Attr", "Size", "Packed", "Ratio", "Date", "Time",
           "Method", "CRC32", "Name");
    printf("----- -------------- -------------- -----  ---------- --------  ------- --------  ----\n");

    uint64_t files = 0, folders = 0, totalSize = 0, totalPacked = 0;
    while (ReadNextHeader(reader) != 0) {
        if (reader.currentType == kBlockEnd) {
            // Pieces of split entries are listed volume by volume ("-->", "<--").
            if ((reader.endHead.flags & kEndNextVolume) == 0) break;
            if (!SwitchVolume(reader, nullptr)) {
                RecordExitCode(kExitWarning);
                break;
            }
            reader.SeekOrFail(reader.blockStart, kSeekBegin);
            continue;
        }
        if (reader.currentType != kBlockFile) {
            reader.SkipToNextBlock();
            continue;
        }
        EntryHead& e = reader.entry;
        ConvertHostAttributes(reader);
        if (IsVolumeLabel(e)) {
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
        if (e.flags & kEntryEncrypted) marks += '*';
        printf("%-5s %14s %14llu %5s  %04d-%02u-%02d %02d:%02d:%02u  %-7s %08X  %s%s%s%s\n", AttributeText(e).c_str(),
               size, (unsigned long long)e.fullPackSize,
               unknownSize ? "?" : RatioText(e.fullPackSize, e.fullUnpSize).c_str(), t.year, t.month, t.day, t.hour,
               t.minute, t.second, MethodName(e.method), e.fileCrc, marks.c_str(), DisplayName(e).c_str(),
               (e.flags & kEntryFromPrevious) ? " <--" : "", (e.flags & kEntryToNext) ? " -->" : "");
        if (e.flags & kEntryFromPrevious) {
            totalPacked += e.fullPackSize;  // the rest of a file counted in an earlier volume
        } else if (IsDirectory(e)) {
            folders++;
        } else {
            files++;
            if (!unknownSize) totalSize += e.fullUnpSize;
            totalPacked += e.fullPackSize;
        }
        reader.SkipToNextBlock();
    }
    printf("----- -------------- -------------- -----\n");
    printf("%-5s %14llu %14llu %5s  %llu files, %llu folders\n", "", (unsigned long long)totalSize,
           (unsigned long long)totalPacked, RatioText(totalPacked, totalSize).c_str(), (unsigned long long)files,
           (unsigned long long)folders);
    return g_session.exitCode;
}
